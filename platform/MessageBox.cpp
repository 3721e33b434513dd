#include "MessageBox.h"

#include "Application.h"
#include "backend/ModalBox.h"

namespace {

TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const std::vector<BoxButton>& buttons,
            int defaultIndex, int escapeResult) {
  const TForm* owner = Application->MainForm();
  TShownBox shown{caption, text, icon, {}, defaultIndex, owner != nullptr};
  int escapeButton = -1;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    shown.buttons.push_back(buttons[i].caption);
    if (buttons[i].result == escapeResult) escapeButton = static_cast<int>(i);
  }
  const int pressed = Answerer() ? Answerer()(shown) : RunModalBox(shown, escapeButton, owner);
  return pressed >= 0 && static_cast<std::size_t>(pressed) < buttons.size()
             ? buttons[static_cast<std::size_t>(pressed)].result
             : escapeResult;
}
