#include "MessageBox.h"

#include "FormHost.h"
#include "backend/ModalBox.h"

namespace {

TBoxAnswerer& Answerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void SetBoxAnswerer(TBoxAnswerer answerer) { Answerer() = std::move(answerer); }

std::string ShortenedInTheMiddle(const std::string& text, std::size_t characters) {
  // A character starts at every byte but the continuation bytes of UTF-8,
  // so a cut there never splits one.
  const auto starts = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; };
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (starts(text[i])) offsets.push_back(i);
  }
  if (offsets.size() <= characters) return text;
  if (characters == 0) return std::string();
  const std::size_t kept = characters - 1;
  const std::size_t head = (kept + 1) / 2;
  const std::size_t tail = kept - head;
  const std::size_t tailStart = tail == 0 ? text.size() : offsets[offsets.size() - tail];
  return text.substr(0, offsets[head]) + "\xE2\x80\xA6" + text.substr(tailStart);
}

int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const std::vector<BoxButton>& buttons,
            int defaultIndex, int escapeResult) {
  const TForm* owner = FormHost().MainForm();
  TShownBox shown{caption, ShortenedInTheMiddle(text, kLongestBoxText), icon, {}, defaultIndex, owner != nullptr};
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
