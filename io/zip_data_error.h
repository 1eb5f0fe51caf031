// The error of an archive entry whose data is damaged, apart from the archive's other errors: a
// reader of a package may go on without that one entry.
#pragma once

#include "io/exceptions.h"

namespace io {

// The data of one archive entry is damaged: its CRC-32 or its size does not match, it does not
// inflate, it ends early or its local header is not where the directory says. The other entries
// of the archive may still read.
class EZipDataError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace io
