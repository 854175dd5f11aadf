#pragma once
// The table of the program's effects, one row each, in the toolbar's order:
// the effect's key (the name of its toolbar image and of its toolbar
// action), its caption on the toolbar, its name in English, its place in
// the image list, and its pass over the working picture. The toolbar, the
// image list, the commands' dispatch by caption, the fuzz target, the
// benchmark and the effect sheet all read this table. Plain data and
// passes: reading it needs no widget.
//
// The image list keeps the images in an order of its own: the vibration
// image comes last there, while its button stands before the brightness
// pair.

#include "picture/passes.h"

#include <algorithm>
#include <array>
#include <cstddef>

enum class EffectId { Mono, Sepia, Invert, Shake, BrightUp, BrightDown };

struct EffectInfo {
    EffectId id;
    const char *key;
    const char16_t *caption; // compared character for character by the dispatch
    const char *name;
    std::size_t imagePlace;
    EffectPass pass;
};

inline constexpr std::array<EffectInfo, 6> kEffects{{
    {EffectId::Mono, "mono", u"モノクロ", "Monochrome", 0, MonoPass},
    {EffectId::Sepia, "sepi", u"セピア", "Sepia", 1, SepiaPass},
    {EffectId::Invert, "han", u"反転", "Invert", 2, InvertPass},
    {EffectId::Shake, "sin", u"振動効果", "Vibration", 5, ShakePass},
    {EffectId::BrightUp, "up", u"揮度UP", "Brightness up", 3, BrightUpPass},
    {EffectId::BrightDown, "down", u"DOWN", "Brightness down", 4, BrightDownPass},
}};

// The rows in the image list's order.
constexpr std::array<const EffectInfo *, kEffects.size()> EffectsInImageOrder()
{
    std::array<const EffectInfo *, kEffects.size()> order{};
    for (const EffectInfo &effect : kEffects)
        order[effect.imagePlace] = &effect;
    return order;
}

// Whether the image list's places are 0 to 5, each taken once.
constexpr bool EachImagePlaceOnce()
{
    std::array<int, kEffects.size()> taken{};
    for (const EffectInfo &effect : kEffects) {
        if (effect.imagePlace >= kEffects.size())
            return false;
        ++taken[effect.imagePlace];
    }
    return std::ranges::all_of(taken, [](int n) { return n == 1; });
}
static_assert(EachImagePlaceOnce(), "every effect has a place of its own in the image list");
