#pragma once
// Whether a file's primary image is a grid whose tiles carry their own
// alpha: some tile of it (an item its 'dimg' references name) is the
// target of an 'auxl' reference from an item whose auxiliary type (auxC)
// names alpha (urn:mpeg:mpegB:cicp:systems:auxiliary:alpha, or HEVC's
// urn:mpeg:hevc:2015:auxid:1). libheif may report no alpha for such a grid,
// which has no alpha image of its own. Read from the whole file's bytes with
// the item queries of heifitems.h; damaged and hostile files are safe, and
// the work is one pass over the references and one over the properties,
// whatever the number of tiles and references (memory in proportion to the
// references). Plain C++.

#include <string_view>

bool GridTilesCarryAlpha(std::string_view file);
