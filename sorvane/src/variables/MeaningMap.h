/*
 * Adds words to a ranged parameter's text: the number is printed first, and "=" and a word follow
 * when the map has an entry for exactly that value.
 */
#pragma once
// Parameters whose values have words ("1=medium").

#include "variables/VarScaled.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace sorvane {

template <class Base, class Word>
class MeaningMap : public Base {
public:
    using T = typename Base::ValueType;

    MeaningMap(T min, T max, T initial, std::initializer_list<std::pair<const T, Word>> words)
        : Base(min, max, initial), words_(words)
    {
    }

    const std::map<T, Word>& words() const { return words_; }

    std::string toString() const override
    {
        const T v = this->value();
        std::string text = detail::numberText(v);
        // A value without a word, such as one set from a fraction outside 0..1, shows as the bare
        // number; find() adds no entry for it.
        if (const auto it = words_.find(v); it != words_.end())
            text += "=" + it->second;
        return text;
    }

private:
    std::map<T, Word> words_;
};

using VarChoice = MeaningMap<VarScaled<int, int>, std::string>;

class VarChannel : public MeaningMap<VarScaled<unsigned long, unsigned long>, std::string> {
public:
    VarChannel() : MeaningMap(0, 3, 0, {{0, "off"}, {1, "dark"}, {2, "light"}, {3, "both"}}) {}
};

} // namespace sorvane
