#pragma once
// The root of the engine parameters: a typed value with a normalised fraction, a text and
// a remembered previous value by which the analysis sees what changed.

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

namespace sorvane {

class Variables;

class VariableBase {
public:
    VariableBase() = default;
    VariableBase(const VariableBase&) = delete;
    VariableBase& operator=(const VariableBase&) = delete;
    virtual ~VariableBase() = default;

    /// The stored value as a fraction of the range; not clamped.
    virtual float fraction() const = 0;
    /// Sets the stored value from a fraction; a fraction outside 0..1 gives a value
    /// outside the range.
    virtual void setFraction(float f) = 0;
    virtual std::string toString() const = 0;
    /// previous := value().
    virtual void remember() = 0;
    /// value() differs from the remembered value.
    virtual bool changed() const = 0;
    /// "previous, value" in numeric form.
    virtual void print(std::ostream& out) const = 0;

    /// Keeps the stored value as the one a later restoreCommitted() brings back.
    virtual void keepCommitted() = 0;
    /// Swaps the stored value with the kept one: the value comes back bit for bit, which a
    /// round trip through the fraction does not promise (exp(ln 13) truncates to 12).
    virtual void swapWithCommitted() = 0;
    /// The stored value := other's, bit for bit, when other is a variable of the same
    /// kind (else nothing changes).
    virtual void copyStoredFrom(const VariableBase& other) = 0;

    /// The registry this variable is registered with; null for unregistered members.
    Variables* registry() const { return registry_; }
    void setRegistry(Variables* registry) { registry_ = registry; }

private:
    Variables* registry_ = nullptr;
};

namespace detail {

/// Float to integer with truncation toward zero, saturating at the type's limits; NaN
/// gives 0. Fractions are not clamped, so a far-out fraction must not become undefined
/// behaviour in the conversion.
template <class T>
T saturatingTrunc(double x)
{
    if (std::isnan(x))
        return T(0);
    if (x <= static_cast<double>(std::numeric_limits<T>::lowest()))
        return std::numeric_limits<T>::lowest();
    if (x >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

template <class T>
std::string numberText(T v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

} // namespace detail

/// Adds the typed reported value and the remembered previous value.
template <class T>
class VariableBaseT : public VariableBase {
public:
    using ValueType = T;

    virtual T value() const = 0;

    void remember() override { previous_ = value(); }
    bool changed() const override { return value() != previous_; }
    void print(std::ostream& out) const override { out << previous_ << ", " << value(); }
    std::string toString() const override { return detail::numberText(value()); }

    T previous() const { return previous_; }

private:
    T previous_{};
};

/// Adds the stored value; without a range the fraction is the value itself.
template <class T, class U>
class Variable : public VariableBaseT<T> {
public:
    using StoredType = U;

    U stored() const { return stored_; }
    void setStored(U v) { stored_ = v; }

    T value() const override { return static_cast<T>(stored_); }
    float fraction() const override { return static_cast<float>(this->value()); }
    void setFraction(float f) override { stored_ = detail::saturatingTrunc<U>(f); }

    void keepCommitted() override { committed_ = stored_; }
    void copyStoredFrom(const VariableBase& other) override
    {
        if (const auto* same = dynamic_cast<const Variable*>(&other))
            stored_ = same->stored_;
    }
    void swapWithCommitted() override
    {
        const U v = stored_;
        stored_ = committed_;
        committed_ = v;
    }

protected:
    U stored_{};
    U committed_{};
};

} // namespace sorvane
