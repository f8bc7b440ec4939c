/*
 * Copies the axis grid of the collaboration project into the host document. ConverGrid finds the
 * project by m_projectId, decides once whether the names clash, and passes each axis to
 * CreateGridCurve, which gets the 2D geometry from CreateAxisCurve and creates a host grid from
 * it. The project id, the category codes and the target document must therefore be set beforehand.
 * An axis that cannot be converted is skipped and the others still go through.
 */
#include <algorithm>

#include "KvCollabrationImport.h"
#include "KvCollabrationUtil.h"
#include "KvUiCollaborationCommon.h"
#include "kv/Grids.h"
#include "vorn/Element.h"
#include "vorn/Geometry.h"
#include "wyd/CollaborationProject.h"

namespace kv {

// Returns false when the grid is not selected or the manager or project is missing, so false need
// not mean an error. True says the axes were gone through, not that each one produced a grid.
bool KvCollabrationImport::ConverGrid()
{
    // With a selection, the grid goes only when it is selected.
    if (!m_categoryCodes.empty() &&
        std::find(m_categoryCodes.begin(), m_categoryCodes.end(), AxisGridCategory) == m_categoryCodes.end())
        return false;
    ReportProgress(10);

    wyd::ICollaborationProjectManager* pProjectManager = wyd::ICollaborationProjectManager::Get();
    if (!pProjectManager)
    {
        KV_DEBUG_WARN(L"pProjectManager为空");
        return false;
    }
    std::shared_ptr<wyd::ICollaborationProject> opProject =
        KvCollabrationUtil::GetProjectById(pProjectManager, m_projectId);
    if (!opProject)
    {
        KV_DEBUG_WARN(L"opProject为空");
        return false;
    }
    wyd::IAxisGrid* pAxisGrid = opProject->GetAxisGrid(-1);
    // A project without an axis grid counts as done.
    if (!pAxisGrid)
        return true;
    std::vector<wyd::IAxisCurve*> curves = pAxisGrid->GetAxisCurves();
    // Decided before the first grid is created, because the new grids add names to the same
    // document and would disturb a later check. One clash renames the whole set: with axes A and B
    // and only B reported as taken, the results are A_1 and B_1, which keeps the naming uniform.
    const bool nameDuplicated = AxisCurveIsNameDuplicated(curves);
    for (wyd::IAxisCurve* pAxisCurve : curves)
        if (pAxisCurve)
            CreateGridCurve(pAxisCurve, nameDuplicated);
    return true;
}

// Stops at the first name the document already has. Null curves are passed over, and an empty list
// gives false.
bool KvCollabrationImport::AxisCurveIsNameDuplicated(std::vector<wyd::IAxisCurve*>& curves)
{
    for (wyd::IAxisCurve* curve : curves)
    {
        if (!curve)
        {
            KV_DEBUG_WARN(L"curve为空");
            continue;
        }
        if (GridNewUtils::IsNameDuplicated(m_pMyDocument, curve->GetName()))
            return true;
    }
    return false;
}

// The curve type selects the branch and the cast then confirms the interface. A type other than
// line or arc gives null, which CreateGridCurve turns into InvalidID.
vorn::OwnerPtr<vorn::ICurve2d> KvCollabrationImport::CreateAxisCurve(wyd::IAxisCurve* pAxisCurve)
{
    if (!pAxisCurve)
    {
        KV_DEBUG_WARN(L"pAxisCurve为空");
        return nullptr;
    }
    switch (pAxisCurve->GetCurveType())
    {
    case wyd::AxisLineCurve:
    {
        auto* pAxisLine = dynamic_cast<wyd::IAxisLine*>(pAxisCurve);
        if (!pAxisLine)
        {
            KV_DEBUG_WARN(L"pAxisLine为空");
            return nullptr;
        }
        return vorn::ILine2d::Create(vorn::Vector2d(pAxisLine->GetStartPoint()),
                                     vorn::Vector2d(pAxisLine->GetEndPoint()));
    }
    case wyd::AxisArcCurve:
    {
        auto* pAxisArc = dynamic_cast<wyd::IAxisArc*>(pAxisCurve);
        if (!pAxisArc)
        {
            KV_DEBUG_WARN(L"pAxisArc为空");
            return nullptr;
        }
        // The argument order is start, end, then the third point; all are points, so a swap would
        // compile and yield a different arc.
        return vorn::IArc2d::Create(vorn::Vector2d(pAxisArc->GetStartPoint()), vorn::Vector2d(pAxisArc->GetEndPoint()),
                                    vorn::Vector2d(pAxisArc->GetThirdPoint()));
    }
    default:
        return nullptr;
    }
}

// Returns the id of the element that owns the new grid, or InvalidID if a step fails. ConverGrid
// does not use the id, so one failure does not end the loop.
vorn::ElementId KvCollabrationImport::CreateGridCurve(wyd::IAxisCurve* pAxisCurve, bool nameDuplicated)
{
    if (!pAxisCurve)
    {
        KV_DEBUG_WARN(L"pAxisCurve为空");
        return vorn::ElementId::InvalidID;
    }
    vorn::OwnerPtr<vorn::ICurve2d> opCurve = CreateAxisCurve(pAxisCurve);
    if (!opCurve)
    {
        KV_DEBUG_WARN(L"opCurve为空");
        return vorn::ElementId::InvalidID;
    }
    GridNewInput input;
    input.Document = m_pMyDocument;
    // Unbounded in both directions, so the plane sets no limit to where an axis may lie. It passes
    // through the origin with its normal along Z, which makes it the horizontal plane at height 0.
    const vorn::Intervald everywhere(vorn::Constants::MATH_NEGINFINITY, vorn::Constants::MATH_INFINITY);
    vorn::OwnerPtr<vorn::IPlane> opPlane =
        vorn::IPlane::Create(vorn::Vector3d::Zero, vorn::Vector3d::UnitZ, everywhere, everywhere);
    if (!opPlane)
    {
        KV_DEBUG_WARN(L"opPlane为空");
        return vorn::ElementId::InvalidID;
    }
    input.VerticalExtents = GridNewUtils::GetGridDefaultVerticalExtents(m_pMyDocument, opPlane.get(), 0);
    GridNewUtils::setGridNewPresetParameter(m_pMyDocument, input.StartBubbleVisible, input.EndBubbleVisible);
    // The input gets a copy of its own, while opCurve stays with this function and is released at
    // its end.
    input.Curves.push_back(vorn::TransferOwnershipCast<vorn::ICurve2d>(opCurve->Clone()));
    input.LabelStyle = 0;
    // Assigned after the preset call, so these are the values that Create receives, whatever the
    // flags held before.
    input.StartBubbleVisible = true;
    input.EndBubbleVisible = true;
    // The suffix follows the decision made for the whole grid: axis 3 becomes 3_1 even if only
    // another axis clashed.
    input.Name = pAxisCurve->GetName() + (nameDuplicated ? L"_1" : L"");

    IGridNew* pGrid = IGridNew::Create(&input);
    if (!pGrid)
        return vorn::ElementId::InvalidID;
    vorn::IElement* pOwnerElement = pGrid->GetOwnerElement();
    return pOwnerElement ? pOwnerElement->GetElementId() : vorn::ElementId::InvalidID;
}

} // namespace kv
