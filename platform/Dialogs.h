// Message boxes. They are modal, parented to the main form when there is
// one (so that a window kept on top cannot hide them) and centred on the
// screen. Timers keep ticking while they are open.
#pragma once

#include <string>

enum TMsgDlgType { mtConfirmation };
enum TMsgDlgBtn : unsigned { mbYes = 1U << 0, mbNo = 1U << 1 };
using TMsgDlgButtons = unsigned;

enum TModalResult { mrOk = 1, mrYes = 6, mrNo = 7 };

// A plain box: the text, the application title as caption, one OK button,
// no icon.
void ShowMessage(const std::string& text);

// A question: "確認" as caption, a question mark, and the given buttons.
// The first button is the default; Escape presses No. Returns the button
// pressed (mrNo for Escape or the close box).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
