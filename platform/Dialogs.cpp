#include "Dialogs.h"

#include <QPushButton>

#include "Application.h"
#include "Forms.h"
#include "qt/CentredBox.h"
#include "qt/FormWindow.h"
#include "qt/MessageBox.h"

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

TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const std::vector<BoxButton>& buttons,
            int defaultIndex, int escapeResult) {
  FormWindow* parent = nullptr;
  if (const TForm* mainForm = Application->MainForm()) parent = mainForm->Window();
  if (Answerer()) {
    TShownBox shown{caption, text, icon, {}, defaultIndex, parent != nullptr};
    for (const BoxButton& button : buttons) shown.buttons.push_back(button.caption);
    const int pressed = Answerer()(shown);
    return pressed >= 0 && static_cast<std::size_t>(pressed) < buttons.size()
               ? buttons[static_cast<std::size_t>(pressed)].result
               : escapeResult;
  }
  CentredBox box(parent);
  box.setWindowTitle(QString::fromStdString(caption));
  box.SetPlainText(QString::fromStdString(text));
  box.setIcon(QtIcon(icon));
  std::vector<QPushButton*> pushButtons;
  pushButtons.reserve(buttons.size());
  for (const BoxButton& button : buttons) {
    pushButtons.push_back(box.addButton(QString::fromStdString(button.caption), QMessageBox::AcceptRole));
  }
  if (defaultIndex >= 0 && static_cast<std::size_t>(defaultIndex) < pushButtons.size()) {
    box.setDefaultButton(pushButtons[static_cast<std::size_t>(defaultIndex)]);
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].result == escapeResult) box.setEscapeButton(pushButtons[i]);
  }
  box.exec();
  for (std::size_t i = 0; i < pushButtons.size(); ++i) {
    if (box.clickedButton() == pushButtons[i]) return buttons[i].result;
  }
  return escapeResult;
}

void ShowMessage(const std::string& text) { ShowBox(Application->Title, text, BoxIcon::None, {{"OK", mrOk}}, 0, mrOk); }

int MessageDlg(const std::string& text, TMsgDlgType /*type*/, TMsgDlgButtons buttons) {
  std::vector<BoxButton> list;
  if ((buttons & mbYes) != 0) list.push_back({"はい(&Y)", mrYes});
  if ((buttons & mbNo) != 0) list.push_back({"いいえ(&N)", mrNo});
  const int escape = (buttons & mbNo) != 0 ? mrNo : mrOk;
  return ShowBox("確認", text, BoxIcon::Question, list, 0, escape);
}
