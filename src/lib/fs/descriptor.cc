#include "lib/fs/descriptor.h"

#include <unistd.h>

namespace ostrel::fs {

Descriptor::~Descriptor() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace ostrel::fs
