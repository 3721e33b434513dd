// The readers of every kind of picture, chosen by kind: the one list of the
// kinds this build reads. A kind whose library this build was made without
// is refused with a message that says so.
#pragma once

#include <string>

#include "DecodedPicture.h"
#include "PictureKind.h"

class TOpenedFile;

// The kind the file's first bytes show.
TPictureKind PictureKindOfFile(const TOpenedFile& file);

// Whether this build reads pictures of `kind`.
bool ReadsKind(TPictureKind kind);

// Reads `file` (named `fileName`, for messages) as a picture of `kind`
// into `target`, as every viewer shows it, keeping what `drawSizes` need.
// Raises EInvalidGraphic for a picture it cannot read, or of a kind this
// build does not read (kKindNotInThisBuildText); EJPEG for a JPEG libjpeg
// cannot read; EFOpenError when the file cannot be read. The failures of
// kinds beyond BMP and JPEG name the file (kCannotReadPictureText).
void ReadPicture(TPictureKind kind, const TOpenedFile& file, const std::string& fileName, TDecodedPicture& target,
                 const TDrawSizes& drawSizes);
