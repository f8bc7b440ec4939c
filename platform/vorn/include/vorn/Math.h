/*
 * Supplies small value types for 2-D and 3-D vectors and for ranges, plus a degree-to-radian
 * conversion. Default-constructed vectors and ranges are all zeros. Values are stored as given,
 * without a check for NaN or infinity.
 */
#pragma once

#include <cmath>
#include <limits>

#include "vorn/VornExport.h"

namespace vorn {

class VORN_API Vector2d
{
public:
    constexpr Vector2d() = default;
    constexpr Vector2d(double x, double y) : m_x(x), m_y(y) {}
    // From the address of two doubles, x then y.
    explicit Vector2d(const double* xy) : m_x(xy ? xy[0] : 0.0), m_y(xy ? xy[1] : 0.0) {}

    constexpr double X() const { return m_x; }
    constexpr double Y() const { return m_y; }
    void Set(double x, double y)
    {
        m_x = x;
        m_y = y;
    }

    // Exact comparison without tolerance: 0.1 + 0.2 and 0.3 differ as doubles, so computed points
    // that look equal may not match. A NaN component makes a vector unequal even to itself.
    friend constexpr bool operator==(const Vector2d& a, const Vector2d& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }
    friend constexpr bool operator!=(const Vector2d& a, const Vector2d& b) { return !(a == b); }

private:
    double m_x = 0.0;
    double m_y = 0.0;
};

class VORN_API Vector3d
{
public:
    constexpr Vector3d() = default;
    constexpr Vector3d(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
    // Lifts a plan point to a height: (2, 3) with z 5 gives (2, 3, 5). Vec2d goes back and drops
    // z.
    constexpr Vector3d(const Vector2d& xy, double z) : m_x(xy.X()), m_y(xy.Y()), m_z(z) {}

    constexpr double X() const { return m_x; }
    constexpr double Y() const { return m_y; }
    constexpr double Z() const { return m_z; }
    void Set(double x, double y, double z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    constexpr Vector2d Vec2d() const { return Vector2d(m_x, m_y); }

    friend constexpr bool operator==(const Vector3d& a, const Vector3d& b)
    {
        return a.m_x == b.m_x && a.m_y == b.m_y && a.m_z == b.m_z;
    }
    friend constexpr bool operator!=(const Vector3d& a, const Vector3d& b) { return !(a == b); }

    static const Vector3d Zero;
    static const Vector3d UnitX;
    static const Vector3d UnitY;
    static const Vector3d UnitZ;
    static const Vector3d NegaUnitZ;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};

// Defined after the class because a constexpr object needs the complete type; inline lets every
// including source file share one definition.
inline constexpr Vector3d Vector3d::Zero{0.0, 0.0, 0.0};
inline constexpr Vector3d Vector3d::UnitX{1.0, 0.0, 0.0};
inline constexpr Vector3d Vector3d::UnitY{0.0, 1.0, 0.0};
inline constexpr Vector3d Vector3d::UnitZ{0.0, 0.0, 1.0};
inline constexpr Vector3d Vector3d::NegaUnitZ{0.0, 0.0, -1.0};

class VORN_API Constants
{
public:
    static constexpr double MATH_INFINITY = std::numeric_limits<double>::infinity();
    static constexpr double MATH_NEGINFINITY = -std::numeric_limits<double>::infinity();
};

class VORN_API Intervald
{
public:
    constexpr Intervald() = default;
    // The bounds are neither ordered nor checked: Intervald(5, 2) keeps min 5 and max 2, so
    // callers must pass the smaller one first.
    constexpr Intervald(double min, double max) : m_min(min), m_max(max) {}
    constexpr double GetMin() const { return m_min; }
    constexpr double GetMax() const { return m_max; }

private:
    double m_min = 0.0;
    double m_max = 0.0;
};

class VORN_API MathUtils
{
public:
    // 180 gives pi and 90 about 1.5708; the angle isn't wrapped, so 720 gives 4 pi and negative
    // angles stay negative.
    static double AngleToRadians(double degrees) { return degrees * (M_PI / 180.0); }
};

} // namespace vorn
