#pragma once
// The registry of a session's named engine parameters.

#include "variables/DerivedVariables.h"
#include "variables/MeaningMap.h"

#include <Sorvane.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace sorvane {

class Variables {
public:
    /// Thrown by value for a name that is not registered.
    struct VariableNotFound {};

    /// Registers the 22 parameters, gives them the defaults for a 1024-pixel image and
    /// commits them.
    Variables();
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    /// Appends an entry and makes this registry the variable's registry. The public array
    /// is sized once all are registered (construction).
    void registerVariable(const std::string& name, VariableBase& variable);

    /// Stores f (unclamped) as the entry's public fraction and sets the variable from it.
    /// Throws VariableNotFound, changing nothing, for an unknown name.
    void setFraction(float f, const std::string& name);

    /// Defaults for an image whose larger side is size pixels.
    void resetDefaults(int size);
    /// Public fractions := the variables' fractions clamped to 0..1.
    void refreshFractions();
    /// Display texts := toString(), with "*" while changed().
    void refreshDisplay();
    /// Makes the present values the ones revertAll() comes back to, and unchanged.
    void commitAll();
    /// Every registered variable's stored value := other's (registries register the same
    /// names in the same order); fractions and texts are not refreshed.
    void copyStoredFrom(const Variables& other);
    /// Goes back to the committed values; changed() then reports every variable whose
    /// value the reverted request had altered.
    void revertAll();

    /// The registered variable of that name; throws VariableNotFound.
    VariableBase& variable(const std::string& name);
    /// Registration index of that name; throws VariableNotFound.
    int indexOf(const std::string& name) const;
    int count() const { return static_cast<int>(entries_.size()); }
    VariableBase& at(int index) { return *entries_.at(index).variable; }
    const std::string& displayText(int index) const { return entries_.at(index).display; }
    float committedFraction(int index) const { return entries_.at(index).committed; }

    /// The public array, one record per registered variable in registration order.
    SvVariable* publicArray() { return public_.data(); }
    const SvVariable& publicRecord(int index) const { return public_.at(index); }

    // Members in construction order; the registration order is that of kNames.
    VarLogScale<float, float> imageTol{1.0f, 4.0f};
    VarLogScale<float, float> featureTol{1.0f, 2.0f};
    VarScaled<float, float> focus{0.0f, 4.0f};
    VarLogScale<int, float> inFocusEdgeWidth{1.0f, 32.0f};
    VarChoice edgeContrast{0, 2, 0, {{0, "low"}, {1, "medium"}, {2, "high"}}};
    VarChoice textureFilter{0, 2, 0, {{0, "fine"}, {1, "medium"}, {2, "coarse"}}};
    VarChoice interpolation{0, 3, 0, {{0, "range"}, {1, "range fast"}, {2, "median"}, {3, "median fast"}}};
    VarRfSpacing resolution{1.0f, 4.0f * std::sqrt(2.0f)};
    VarScaled<int, int> overlap{0, 3};
    VarColourBits colourBits{0, 8};
    VarMaxColourBits maxBits{0, 11};
    VarChoice keepLose{0, 1, 0, {{0, "keep"}, {1, "lose"}}};   // unregistered, unused
    VarScaled<float, float> tPercent{0.0f, 0.5f};
    VarSmoothing texture{0.9f, 8.0f};
    VarLogScale<float, float> spareLog{1.0f, 4.0f};            // unregistered, unused
    VarScaled<float, float> spareLinear{0.0f, 1.0f};           // unregistered, unused
    VarScaled<int, int> bSmooth{0, 100};
    VarScaled<int, int> bCareful{0, 50};
    VarScaled<int, int> bGreedy{0, 50};
    VarScaled<int, int> vMidPoint{0, 10};
    VarScaled<float, float> vSimplify{0.0f, 2.0f};
    VarScaled<float, float> vSmooth{0.0f, 2.0f};
    VarChannel channels[3];                                    // unregistered, unused
    VarChoice blendMode{0, 2, 0, {{0, "octaves"}, {1, "membrane"}, {2, "bp"}}};
    VarChoice fgSampling{0, 1, 0, {{0, "global"}, {1, "both"}}};
    VarChoice bgSampling{0, 1, 0, {{0, "global"}, {1, "both"}}};

private:
    struct Entry {
        VariableBase* variable;
        std::string display;
        float committed;
    };

    std::vector<SvVariable> public_;
    std::vector<Entry> entries_;
    std::map<std::string, int> index_;
};

} // namespace sorvane
