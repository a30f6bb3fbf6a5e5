#pragma once

#include <QVariant>
#include <QVariantList>

/// An option value as the edge-finding controls, the analysis and a failed analysis see it.
/// The operations are virtual so an option set can walk its values through the base.
class KwValueB {
public:
    virtual ~KwValueB() = default;
    /// current != applied: the controls show an edit not yet applied.
    virtual bool isEdited() const = 0;
    /// current != default.
    virtual bool isNonDefault() const = 0;
    /// applied = current (Apply).
    virtual void apply() = 0;
    /// saved = applied (before an analysis request).
    virtual void save() = 0;
    /// applied = saved (the analysis failed).
    virtual void restoreSaved() = 0;
    /// current = applied (Revert).
    virtual void revert() = 0;
    /// current = default (Defaults).
    virtual void setDefault() = 0;
    /// applied = other's applied; nothing when other holds another value type.
    virtual void copyApplied(const KwValueB& other) = 0;
};

/// current: what the controls show and the user edits; applied: what the last analysis
/// request used; default: what the engine chose for the session; saved: the fall-back
/// after a failed analysis. Plain copyable value.
template <class T>
class KwValue : public KwValueB {
public:
    explicit KwValue(T initial = T()) : current(initial), applied(initial), defaultValue(initial), saved(initial) {}

    bool isEdited() const override { return current != applied; }
    bool isNonDefault() const override { return current != defaultValue; }
    void apply() override { applied = current; }
    void save() override { saved = applied; }
    void restoreSaved() override { applied = saved; }
    void revert() override { current = applied; }
    void setDefault() override { current = defaultValue; }
    void copyApplied(const KwValueB& other) override
    {
        if (const auto* same = dynamic_cast<const KwValue*>(&other))
            applied = same->applied;
    }

    bool operator==(const KwValue& other) const
    {
        return current == other.current && applied == other.applied && defaultValue == other.defaultValue &&
               saved == other.saved;
    }

    T current;
    T applied;
    T defaultValue;
    T saved;
};

/// The project form of an int option: the list current, applied, default, saved.
QVariantList kwValueToVariant(const KwValue<int>& value);
/// Reads that list back, each value clamped to lowest..highest. A list that is not four
/// ints leaves the value as it is and answers false.
bool kwValueFromVariant(const QVariant& stored, int lowest, int highest, KwValue<int>* value);
