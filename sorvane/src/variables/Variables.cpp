/*
 * Keeps named parameters beside a public array of their names, fractions and texts. Construction
 * registers the variables, sizes the array, sets the defaults and commits them. Later changes to
 * stored values reach the array only when refreshFractions() and refreshDisplay() run, except that
 * setFraction() writes its fraction there at once. commitAll() and revertAll() work with a second
 * set of stored values to go back to.
 */
#include "variables/Variables.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

float clampFraction(float f)
{
    // std::clamp would pass NaN through, since both of its comparisons are false for it.
    if (std::isnan(f))
        return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

} // namespace

Variables::Variables()
{
    registerVariable("imageTol", imageTol);
    registerVariable("inFocusEdgeWidth", inFocusEdgeWidth);
    registerVariable("edgeContrast", edgeContrast);
    registerVariable("textureFilter", textureFilter);
    registerVariable("interpolation", interpolation);
    registerVariable("#resolution", resolution);
    registerVariable("#texture", texture);
    registerVariable("#colourBits", colourBits);
    registerVariable("#maxBits", maxBits);
    registerVariable("featureTol", featureTol);
    registerVariable("focus", focus);
    registerVariable("overlap", overlap);
    registerVariable("t%", tPercent);
    registerVariable("b-smooth", bSmooth);
    registerVariable("b-careful", bCareful);
    registerVariable("b-greedy", bGreedy);
    registerVariable("v-mdPt", vMidPoint);
    registerVariable("v-smplf", vSimplify);
    registerVariable("v-smth", vSmooth);
    registerVariable("BlendMode", blendMode);
    registerVariable("fg sampling", fgSampling);
    registerVariable("bg sampling", bgSampling);

    // Sized once, after every entry exists: the records point into the name index's keys
    // and the entries' texts, which stay where they are from here on.
    public_.assign(entries_.size(), SvVariable{0.0f, nullptr, nullptr});
    for (const auto& [name, index] : index_) {
        public_[index].name = name.c_str();
        public_[index].display = entries_[index].display.c_str();
    }
    // This writes to the public array through setFraction(), so it must come after the sizing
    // above. Committing afterwards makes the defaults the first state revertAll() can return to.
    resetDefaults(1024);
    commitAll();
}

void Variables::registerVariable(const std::string& name, VariableBase& variable)
{
    const int index = count();
    index_[name] = index;
    entries_.push_back(Entry{&variable, std::string(), variable.fraction()});
    variable.setRegistry(this);
}

int Variables::indexOf(const std::string& name) const
{
    const auto it = index_.find(name);
    if (it == index_.end())
        throw VariableNotFound{};
    return it->second;
}

VariableBase& Variables::variable(const std::string& name)
{
    return *entries_[indexOf(name)].variable;
}

void Variables::setFraction(float f, const std::string& name)
{
    const int index = indexOf(name);
    // The raw fraction stays visible here, even outside 0..1, until refreshFractions() replaces it
    // with the clamped one.
    public_[index].fraction = f;
    entries_[index].variable->setFraction(f);
}

void Variables::resetDefaults(int size)
{
    // On the logarithmic range 1..4 this stores 4^0.51, about 2.03.
    setFraction(0.51f, "imageTol");
    // One in-focus edge pixel per 2^8.5 pixels of the larger side, within 2..32.
    double width = static_cast<double>(size) / std::pow(2.0, 8.5);
    // 1024 pixels give about 2.83 and 4096 about 11.3; sides below about 724 pixels are held at 2.
    width = std::clamp(width, 2.0, 32.0);
    inFocusEdgeWidth.setStored(static_cast<float>(width));
    edgeContrast.setStored(1);
    textureFilter.setStored(1);
    interpolation.setStored(0);
    resolution.setStored(1.0f);
    texture.setStored(1.0f);
    colourBits.setStored(4);
    maxBits.setStored(7);
    featureTol.setStored(1.05f);
    focus.setStored(0.0f);
    overlap.setStored(1);
    tPercent.setStored(1.0f / 6.0f);
    bSmooth.setStored(5);
    bCareful.setStored(16);
    bGreedy.setStored(8);
    vMidPoint.setStored(5);
    vSimplify.setStored(0.6f);
    vSmooth.setStored(0.4f);
    blendMode.setStored(2);
    fgSampling.setStored(1);
    bgSampling.setStored(1);
}

void Variables::refreshFractions()
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        public_[i].fraction = clampFraction(entries_[i].variable->fraction());
}

void Variables::refreshDisplay()
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        e.display = e.variable->toString();
        if (e.variable->changed())
            e.display += "*";
        // Assigning or extending the text may have moved its buffer, so the public pointer is
        // taken again each time.
        public_[i].display = e.display.c_str();
    }
}

void Variables::commitAll()
{
    for (Entry& e : entries_) {
        e.committed = clampFraction(e.variable->fraction());
        e.variable->keepCommitted();
        e.variable->remember();
    }
}

void Variables::copyStoredFrom(const Variables& other)
{
    for (std::size_t i = 0; i < entries_.size() && i < other.entries_.size(); ++i)
        entries_[i].variable->copyStoredFrom(*other.entries_[i].variable);
}

void Variables::revertAll()
{
    // The values being abandoned must be remembered before the swap, or changed() would have
    // nothing to compare the restored ones with. With contrast committed at 1 and now 2, previous
    // becomes 2, the swap brings back 1, and the refreshed text reads "1=medium*".
    for (Entry& e : entries_)
        e.variable->remember();
    // The committed state and the present one change places, the stored values exactly.
    for (Entry& e : entries_) {
        // Taken before the swap, so it describes the value about to become the kept one; a second
        // revertAll() would therefore bring the abandoned values back.
        e.committed = clampFraction(e.variable->fraction());
        e.variable->swapWithCommitted();
    }
}

} // namespace sorvane
