#pragma once
// What reading or writing a picture file throws when it fails; what() is the
// reason in UTF-8, in the system's words where the system gave one.

#include <stdexcept>

class PictureFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
