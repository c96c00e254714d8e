#pragma once

#include "TextFileCodec.h"

#include <optional>

class QWidget;

namespace zw {

// Reads and decodes a whole file on a worker thread while the window keeps
// painting. User input waits meanwhile; a load that takes longer than half a
// second shows a modal progress dialog whose "Abbrechen" stops it (nullopt).
// Errors are raised here, on the calling thread.
std::optional<DecodedText> loadInBackground(const QString &path, QWidget *owner);

} // namespace zw
