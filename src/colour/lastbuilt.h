#pragma once
// The last thing built from a colour description, kept with the
// description, so that the next picture that carries the same one (as the
// photos of one camera do) finds it built: building one from a profile made
// of tables takes some 40 ms. Safe to use from several threads at once; two
// threads that miss at once both build, and the later one is kept.

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

// A description as the key: a profile's bytes, the nclx primaries and
// transfer when there are any, and what the picture's file stores
// (colourdescription.h: StoredLevels, as a whole number).
using DescriptionKey = std::tuple<QByteArray, std::optional<std::pair<int, int>>, int>;

template <class Built>
class LastBuilt
{
public:
    // What build() makes of key, or what it made of it last time.
    template <class Build>
    std::shared_ptr<const Built> get(const DescriptionKey &key, const Build &build)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (key_ && *key_ == key)
                return built_;
        }
        std::shared_ptr<const Built> made = build();
        const std::lock_guard<std::mutex> lock(mutex_);
        key_ = key;
        built_ = made;
        return made;
    }

private:
    std::mutex mutex_;
    std::optional<DescriptionKey> key_;
    std::shared_ptr<const Built> built_;
};
