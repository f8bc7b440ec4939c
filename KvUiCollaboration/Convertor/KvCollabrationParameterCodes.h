#pragma once

#include <string>

// The standard parameter codes the converters read. The library looks a code
// up as a std::wstring, and every element reads a score of them: held once
// here, no read builds a text of its own.
namespace kv::ParameterCodes {

inline const std::wstring Category = L"43111117";
inline const std::wstring FamilyName = L"43111131";
inline const std::wstring FamilyTypeName = L"43111133";
inline const std::wstring Storey = L"43311511";
inline const std::wstring ConcreteGrade = L"18500000";
inline const std::wstring PositionCurve = L"43231321";
inline const std::wstring Placement = L"43231311";
inline const std::wstring Outline = L"43231323";
inline const std::wstring HostId = L"43312519";

inline const std::wstring SectionShape = L"43511311";
inline const std::wstring SectionWidth = L"4323192102";
inline const std::wstring SectionHeight = L"4323192101";

inline const std::wstring BottomLevel = L"4323231501";
inline const std::wstring BottomOffset = L"4323231502";
inline const std::wstring TopHeight = L"4323231503";
inline const std::wstring TopLevel = L"4323231901";
inline const std::wstring TopOffset = L"4323231902";

inline const std::wstring Length = L"43231711";
inline const std::wstring Height = L"43231715";
inline const std::wstring Thickness = L"43231717";
inline const std::wstring BottomWidth = L"43232320";
inline const std::wstring TiltAngle = L"43231357";
inline const std::wstring ZPositionType = L"43231355";
inline const std::wstring StartOffset = L"43232325";
inline const std::wstring EndOffset = L"43232327";

inline const std::wstring ColumnType = L"43511310";
inline const std::wstring BeamStructureType = L"43511313";
inline const std::wstring WallType = L"43511315";

inline const std::wstring SlopeLine = L"43231349";
inline const std::wstring SlopeAngle = L"43231347";
inline const std::wstring SlopeValue = L"43231361";
inline const std::wstring SlopeHeightDifference = L"43231363";

} // namespace kv::ParameterCodes
