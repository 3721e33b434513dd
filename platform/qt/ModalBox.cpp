#include "backend/ModalBox.h"

#include <QPushButton>
#include <vector>

#include "CentredBox.h"
#include "FormWindow.h"

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int RunModalBox(const TShownBox& shown, int escapeButton, const TForm* owner) {
  CentredBox box(owner != nullptr ? &FormWindowOf(*owner) : nullptr);
  box.setWindowTitle(QString::fromStdString(shown.caption));
  box.SetPlainText(QString::fromStdString(shown.text));
  box.setIcon(QtIcon(shown.icon));
  std::vector<QPushButton*> buttons;
  buttons.reserve(shown.buttons.size());
  for (const std::string& caption : shown.buttons) {
    buttons.push_back(box.addButton(QString::fromStdString(caption), QMessageBox::AcceptRole));
  }
  const auto count = static_cast<int>(buttons.size());
  if (shown.defaultButton >= 0 && shown.defaultButton < count) {
    box.setDefaultButton(buttons[static_cast<std::size_t>(shown.defaultButton)]);
  }
  if (escapeButton >= 0 && escapeButton < count) box.setEscapeButton(buttons[static_cast<std::size_t>(escapeButton)]);
  box.exec();
  for (int i = 0; i < count; ++i) {
    if (box.clickedButton() == buttons[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}
