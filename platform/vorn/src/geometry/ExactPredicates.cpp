#include "ExactPredicates.h"

#include <cmath>
#include <limits>

namespace vorn::detail {

namespace {

// Differences and products of doubles never overflow or underflow in this
// type, so the error-free transformations below stay exact; 64 bits of
// mantissa also keep the fast filter tight.
using Real = long double;
static_assert(std::numeric_limits<Real>::digits >= 64, "needs an extended long double");
static_assert(std::numeric_limits<Real>::max_exponent >= 4 * std::numeric_limits<double>::max_exponent,
              "products of doubles must not overflow");
static_assert(std::numeric_limits<Real>::min_exponent <= 4 * std::numeric_limits<double>::min_exponent,
              "products of doubles must not underflow");

// sum + err == a + b exactly (Knuth).
void TwoSum(Real a, Real b, Real& sum, Real& err)
{
    sum = a + b;
    const Real bVirtual = sum - a;
    const Real aVirtual = sum - bVirtual;
    err = (a - aVirtual) + (b - bVirtual);
}

struct Parts
{
    Real hi;
    Real lo;
};

Parts Difference(double x, double y)
{
    Parts d{};
    TwoSum(x, -static_cast<Real>(y), d.hi, d.lo);
    return d;
}

// An exact sum kept as non-overlapping components of increasing magnitude
// (Shewchuk's expansions); zero components are dropped, so the sign of the
// sum is the sign of the last component.
class Expansion
{
public:
    void Add(Real value)
    {
        Real carry = value;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_parts.size(); ++i)
        {
            Real sum = 0;
            Real err = 0;
            TwoSum(carry, m_parts[i], sum, err);
            carry = sum;
            if (err != 0)
                m_parts[kept++] = err;
        }
        m_parts.resize(kept);
        if (carry != 0)
            m_parts.push_back(carry);
    }

    void AddProduct(Real a, Real b)
    {
        const Real product = a * b;
        Add(product);
        Add(std::fma(a, b, -product));
    }

    int Sign() const
    {
        if (m_parts.empty())
            return 0;
        return m_parts.back() > 0 ? 1 : -1;
    }

private:
    std::vector<Real> m_parts;
};

// Adds (a - c) x (b - c) exactly.
void AddCross(Expansion& sum, const Vector2d& a, const Vector2d& b, const Vector2d& c)
{
    const Parts acx = Difference(a.X(), c.X());
    const Parts bcy = Difference(b.Y(), c.Y());
    const Parts acy = Difference(a.Y(), c.Y());
    const Parts bcx = Difference(b.X(), c.X());
    for (Real x : {acx.hi, acx.lo})
        for (Real y : {bcy.hi, bcy.lo})
            sum.AddProduct(x, y);
    for (Real x : {acy.hi, acy.lo})
        for (Real y : {bcx.hi, bcx.lo})
            sum.AddProduct(-x, y);
}

// Generous multiple of Shewchuk's bound (3 + 16e)e for the rounded determinant.
constexpr Real kOrientationBound = 4 * std::numeric_limits<Real>::epsilon();

} // namespace

int Orientation(const Vector2d& a, const Vector2d& b, const Vector2d& c)
{
    const Real left = (static_cast<Real>(a.X()) - c.X()) * (static_cast<Real>(b.Y()) - c.Y());
    const Real right = (static_cast<Real>(a.Y()) - c.Y()) * (static_cast<Real>(b.X()) - c.X());
    const Real det = left - right;
    const Real bound = kOrientationBound * (std::fabs(left) + std::fabs(right));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    Expansion exact;
    AddCross(exact, a, b, c);
    return exact.Sign();
}

int LoopAreaSign(const std::vector<Vector2d>& loop)
{
    if (loop.size() < 3)
        return 0;
    // Fan from the first point: the sum of the triangles is twice the area.
    // First the rounded sum of the 2m products (m triangles). With u the unit
    // roundoff of Real, each product is off by at most about 3u of itself and
    // adding them up adds at most about (2m - 1)u of the sum of their
    // magnitudes; (m + 3) epsilon = (2m + 6)u covers both with room for the
    // second-order terms and the rounding of the bound itself.
    const Vector2d& origin = loop[0];
    Real sum = 0;
    Real magnitude = 0;
    for (std::size_t i = 1; i + 1 < loop.size(); ++i)
    {
        const Real left = (static_cast<Real>(loop[i].X()) - origin.X()) * (static_cast<Real>(loop[i + 1].Y()) - origin.Y());
        const Real right = (static_cast<Real>(loop[i].Y()) - origin.Y()) * (static_cast<Real>(loop[i + 1].X()) - origin.X());
        sum += left - right;
        magnitude += std::fabs(left) + std::fabs(right);
    }
    const Real triangles = static_cast<Real>(loop.size() - 2);
    const Real bound = (triangles + 3) * std::numeric_limits<Real>::epsilon() * magnitude;
    if (sum > bound)
        return 1;
    if (-sum > bound)
        return -1;
    Expansion twiceArea;
    for (std::size_t i = 1; i + 1 < loop.size(); ++i)
        AddCross(twiceArea, loop[i], loop[i + 1], loop[0]);
    return twiceArea.Sign();
}

} // namespace vorn::detail
