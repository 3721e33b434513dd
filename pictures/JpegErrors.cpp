#include "JpegErrors.h"

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
  std::longjmp(errors->jump, 1);
}

void OutputMessage(j_common_ptr /*cinfo*/) {}

}  // namespace

void SetUpJpegErrors(TJpegErrors& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.output_message = OutputMessage;
}
