// libjpeg's fatal errors, turned into exceptions where our code called it.
//
// libjpeg reports fatal errors through error_exit, which must not return.
// Ours jumps back to the frame that called into libjpeg; that frame then
// destroys the coder and throws, so no C++ exception ever crosses libjpeg's
// C frames and the library never calls exit().
#pragma once

// libjpeg's header wants <cstdio> and <cstddef> first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <utility>

#include <jpeglib.h>

#include "Exceptions.h"

struct TJpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Aims `errors` at libjpeg's reports: fatal ones jump, warnings (such as a
// truncated file) are not shown.
void SetUpJpegErrors(TJpegErrors& errors);

// Runs `call` (calls into libjpeg only, nothing with a destructor) with the
// coder's error exit aimed here; false when libjpeg reported an error.
template <typename Call>
bool JpegGuarded(TJpegErrors& errors, Call&& call) {
  if (setjmp(errors.jump) != 0) return false;
  call();
  return true;
}

// The same, raising EJPEG with libjpeg's message number on an error.
template <typename Call>
void JpegChecked(TJpegErrors& errors, Call&& call) {
  if (!JpegGuarded(errors, std::forward<Call>(call))) throw EJPEG(errors.pub.msg_code);
}
