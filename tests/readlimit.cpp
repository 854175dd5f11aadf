// A test program that can read pictures reads them under the loader's
// allocation limit, set as the program's own main sets it: once, here,
// before main and so before any thread starts. tests/CMakeLists.txt adds
// this file to every test program that links the files layer or one above.

#include "files/pictureloader.h"

namespace {

const bool limitSet = (SetPictureAllocationLimit(), true);

} // namespace
