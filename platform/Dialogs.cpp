#include "Dialogs.h"

#include <vector>

#include "Application.h"
#include "MessageBox.h"

void ShowMessage(const std::string& text) { ShowBox(Application->Title, text, BoxIcon::None, {{"OK", mrOk}}, 0, mrOk); }

int MessageDlg(const std::string& text, TMsgDlgType /*type*/, TMsgDlgButtons buttons) {
  std::vector<BoxButton> list;
  if ((buttons & mbYes) != 0) list.push_back({"はい(&Y)", mrYes});
  if ((buttons & mbNo) != 0) list.push_back({"いいえ(&N)", mrNo});
  const int escape = (buttons & mbNo) != 0 ? mrNo : mrOk;
  return ShowBox("確認", text, BoxIcon::Question, list, 0, escape);
}
