#pragma once
// Parameters with a range: linear (VarScaled) and logarithmic (VarLogScale).

#include "variables/VariableBase.h"

#include <cmath>
#include <type_traits>

namespace sorvane {

/// The fraction maps linearly onto [min, max].
template <class T, class U>
class VarScaled : public Variable<T, U> {
public:
    VarScaled(U min, U max, U initial = U{}) : min_(min), max_(max) { this->stored_ = initial; }

    U minimum() const { return min_; }
    U maximum() const { return max_; }

    float fraction() const override
    {
        if constexpr (std::is_floating_point_v<U>) {
            return (this->stored_ - min_) / (max_ - min_);
        } else {
            // Unsigned parameters take the differences in unsigned arithmetic (a value
            // below min wraps, as such a parameter would); signed ones in floating point.
            if constexpr (std::is_unsigned_v<U>)
                return static_cast<float>(static_cast<U>(this->stored_ - min_))
                       / static_cast<float>(static_cast<U>(max_ - min_));
            else
                return static_cast<float>(static_cast<double>(this->stored_) - min_)
                       / static_cast<float>(static_cast<double>(max_) - min_);
        }
    }

    void setFraction(float f) override
    {
        if constexpr (std::is_floating_point_v<U>) {
            this->stored_ = min_ + (max_ - min_) * f;
        } else {
            // Round half up, the product and the sum in single precision.
            const float steps = std::floor(static_cast<float>(max_ - min_) * f + 0.5f);
            this->stored_ = detail::saturatingTrunc<U>(static_cast<double>(min_) + steps);
        }
    }

protected:
    U min_;
    U max_;
};

/// min and max hold the logarithms of the range; the fraction maps linearly onto ln v.
template <class T, class U>
class VarLogScale : public VarScaled<T, U> {
    static_assert(std::is_same_v<U, float>, "logarithmic parameters store floats");

public:
    VarLogScale(float min, float max, float initial = 0.0f)
        : VarScaled<T, U>(std::log(min), std::log(max), initial)
    {
    }

    float fraction() const override
    {
        return (std::log(this->stored_) - this->min_) / (this->max_ - this->min_);
    }

    void setFraction(float f) override
    {
        this->stored_ = std::exp(this->min_ + (this->max_ - this->min_) * f);
    }

    /// An integer parameter reports its stored float truncated toward zero.
    T value() const override
    {
        if constexpr (std::is_integral_v<T>)
            return detail::saturatingTrunc<T>(this->stored_);
        else
            return static_cast<T>(this->stored_);
    }
};

} // namespace sorvane
