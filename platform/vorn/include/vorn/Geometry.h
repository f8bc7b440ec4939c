#pragma once

#include <string>
#include <vector>

#include "vorn/Math.h"
#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

// Geometry in the platform's text form (docs/geometry-text-form.md).
class VORN_API IGeometry
{
public:
    virtual ~IGeometry() = default;

    // Empty when the text is not a well-formed geometry.
    static OwnerPtr<IGeometry> CreateFromString(const std::wstring& text);

    virtual std::wstring ToString() const = 0;
    virtual OwnerPtr<IGeometry> Clone() const = 0;
};

class VORN_API IPoint3d : public IGeometry
{
public:
    static OwnerPtr<IPoint3d> Create(const Vector3d& point);
    virtual Vector3d GetPoint() const = 0;
};

class VORN_API ICurve2d : public IGeometry
{
public:
    virtual Vector2d GetStartPoint() const = 0;
    virtual Vector2d GetEndPoint() const = 0;
};

class VORN_API ILine2d : public ICurve2d
{
public:
    static OwnerPtr<ILine2d> Create(const Vector2d& start, const Vector2d& end);
};

// A circular arc from start to end through a third point on it.
class VORN_API IArc2d : public ICurve2d
{
public:
    // Empty when the three points do not make an arc (two coincide, or all
    // three are on one line).
    static OwnerPtr<IArc2d> Create(const Vector2d& start, const Vector2d& end, const Vector2d& pointOnArc);
    virtual Vector2d GetThirdPoint() const = 0;
};

class VORN_API ICurve3d : public IGeometry
{
public:
    virtual Vector3d GetStartPoint() const = 0;
    virtual Vector3d GetEndPoint() const = 0;
};

class VORN_API ILine3d : public ICurve3d
{
public:
    static OwnerPtr<ILine3d> Create(const Vector3d& start, const Vector3d& end);
};

// Plan outline: one or more closed loops of 2-D points, the first the outer one.
class VORN_API IPolygon : public IGeometry
{
public:
    static OwnerPtr<IPolygon> Create(std::vector<std::vector<Vector2d>> loops);

    // Every loop has at least three distinct points, a non-zero area and no
    // crossing edges.
    virtual bool IsValid() const = 0;
    virtual int GetLoopCount() const = 0;
    virtual std::vector<Vector2d> GetLoop(int index) const = 0;
};

class VORN_API IPlane : public IGeometry
{
public:
    static OwnerPtr<IPlane> Create(const Vector3d& origin, const Vector3d& normal, const Intervald& uRange,
                                   const Intervald& vRange);
    virtual Vector3d GetOrigin() const = 0;
    virtual Vector3d GetNormal() const = 0;
    virtual Intervald GetURange() const = 0;
    virtual Intervald GetVRange() const = 0;
};

} // namespace vorn
