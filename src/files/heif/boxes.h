#pragma once
// The boxes of an ISO base-media file (HEIF, AVIF), found in any bytes, the
// first of a file or all of it: every box's length is checked against them,
// and a box that does not lie whole within them ends the search. Plain C++.
//
// nextBox takes the box at the start of rest, which then starts after it;
// childBox finds the first box of a type among those that fill a box's
// body; metaChildren gives the boxes the meta box holds, when the file
// starts with its file type box (ftyp) and has a meta box among its
// top-level boxes.

#include <optional>
#include <string_view>

struct Box {
    std::string_view type;
    std::string_view body; // after the header
};

std::optional<Box> nextBox(std::string_view &rest);

std::optional<Box> childBox(std::string_view children, std::string_view type);

std::optional<std::string_view> metaChildren(std::string_view file);
