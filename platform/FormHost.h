// What forms, their elements and the boxes need of the application that
// runs them, without knowing it: which form is the main one, ending the run,
// and the boundary where a failure in an event handler is shown. The
// application object is the one host; it creates the forms, so they must
// not know it in turn.
#pragma once

#include <exception>

class TForm;

class TFormHost {
 public:
  // The form whose closing ends the run; null until the first form has been
  // created.
  virtual TForm* MainForm() const = 0;
  // Ends the run once the event being handled returns.
  virtual void Terminate() = 0;
  // Shows a failure caught where an event handler returns in the exception
  // box, whatever was thrown.
  virtual void HandleException(const std::exception_ptr& failure) = 0;

 protected:
  ~TFormHost() = default;
};

// The host of this program's forms: the application object.
TFormHost& FormHost();

// Runs an event handler at the layer's boundary: any failure is shown in
// the exception box and goes no further.
template <typename Handler>
void CallHandler(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    FormHost().HandleException(std::current_exception());
  }
}
