// The input view's form: every control with its id, kind, text and
// rectangle in page pixels (447 x 889, the form's 298 x 547 dialog units),
// in form order. Form order is the order of the tab stops. Labels without an
// id have id -1.
#pragma once

#include <array>

enum class FormKind {
  Frame,       // one of the two large painted frames
  Group,       // an invisible group box: rectangle, caption and focus target
  Label,       // plain text
  Separator,   // a painted etched line
  Field,       // a value field
  Light,       // a group's status light (moved to its group's left edge)
  LimitLight,  // a 13 x 13 limit bitmap
  Radio,
  Check,
  Button,  // a colour button
  Chart,   // where the chart goes
};

struct FormControl {
  int nId;
  FormKind kind;
  const char* pszText;
  int x, y, w, h;
};

namespace input_form {

constexpr int kPageWidth = 447;
constexpr int kPageHeight = 889;

// Group tops in form order of the groups; each group ends where the next
// begins, the last one at kLastGroupBottom and the second (the end of the
// first frame) at kShortBlockBottom.
constexpr std::array<int, 8> kGroupTop = {28, 142, 268, 352, 406, 550, 604, 643};
constexpr int kShortBlockBottom = 226;
constexpr int kLastGroupBottom = 880;
constexpr int kGroupLeft = 8;
constexpr int kGroupWidth = 431;

// Row n of group g: the first row sits below the group's caption.
constexpr int Row(int g, int n) {
  return kGroupTop[static_cast<size_t>(g)] + 21 + 15 * n;
}
constexpr int GroupHeight(int g) {
  return (g == 1   ? kShortBlockBottom
          : g == 7 ? kLastGroupBottom
                   : kGroupTop[static_cast<size_t>(g) + 1]) -
         kGroupTop[static_cast<size_t>(g)];
}

// Columns: labels, fields (a wide field runs to the right edge), and the
// second label and field of a two-value row.
constexpr int kLabelX = 22, kLabelW = 128;
constexpr int kFieldX = 152, kFieldW = 84, kWideW = 282;
constexpr int kLabel2X = 242, kLabel2W = 114;
constexpr int kField2X = 358, kField2W = 76;
constexpr int kH = 14;

constexpr FormControl L(const char* pszText, int g, int n, int x = kLabelX, int w = kLabelW) {
  return {-1, FormKind::Label, pszText, x, Row(g, n), w, kH};
}
constexpr FormControl F(int nId, int g, int n, int x = kFieldX, int w = kFieldW) {
  return {nId, FormKind::Field, nullptr, x, Row(g, n), w, kH};
}
constexpr FormControl Wide(int nId, int g, int n) {
  return F(nId, g, n, kFieldX, kWideW);
}
constexpr FormControl Group(int nId, const char* pszCaption, int g) {
  return {nId,         FormKind::Group, pszCaption, kGroupLeft, kGroupTop[static_cast<size_t>(g)],
          kGroupWidth, GroupHeight(g)};
}
constexpr FormControl Light(int nId) {
  return {nId, FormKind::Light, nullptr, 0, 0, 8, 8};
}
// A heading of a group's part with the etched line under it.
constexpr FormControl Heading(const char* pszText, int g, int n) {
  return {-1, FormKind::Label, pszText, kLabelX, Row(g, n), 200, 13};
}
constexpr FormControl Separator(int nId, int g, int n, int w = 412) {
  return {nId, FormKind::Separator, nullptr, kLabelX, Row(g, n) + 13, w, 2};
}

constexpr FormControl kControls[] = {
    {1007, FormKind::Frame, "Cam Selection Data", 2, 2, 443, 240},
    Group(1004, "Application", 0),
    Light(2556),
    L("Usage:", 0, 0),
    Wide(1015, 0, 0),
    L("Prefered Lifter Type:", 0, 1),
    Wide(1207, 0, 1),
    L("Vehicle Weight:", 0, 2),
    F(1093, 0, 2),
    Heading("Additional Selection Criterion", 0, 3),
    Separator(1099, 0, 3),
    {1203, FormKind::Radio, "Carbs Or Injection. No Computer Control", kLabelX, Row(0, 4), 250, kH},
    {1208, FormKind::Check, "Nitrous Injection", 290, Row(0, 4), 144, kH},
    {1204, FormKind::Radio, "EFI With Computer Control", kLabelX, Row(0, 5), 250, kH},
    {1209, FormKind::Check, "Forced Induction", 290, Row(0, 5), 144, kH},

    Group(1003, "Short Block", 1),
    Light(2550),
    L("Short Block:", 1, 0),
    Wide(1014, 1, 0),
    L("No. Cylinders:", 1, 1),
    F(1017, 1, 1),
    L("Total Volume:", 1, 1, kLabel2X, kLabel2W),
    F(1028, 1, 1, kField2X, kField2W),
    L("Bore:", 1, 2),
    F(1021, 1, 2),
    L("Stroke:", 1, 2, kLabel2X, kLabel2W),
    F(1024, 1, 2, kField2X, kField2W),
    L("Cylinder Volume:", 1, 3),
    F(1055, 1, 3),

    {1009, FormKind::Frame, "Predicted Power/Torque", 2, 242, 443, 643},
    Group(1006, "Cylinder Heads", 2),
    Light(2551),
    L("Type:", 2, 0),
    Wide(1036, 2, 0),
    Heading("Valve Specifications:", 2, 1),
    Separator(1098, 2, 1, 326),
    {2126, FormKind::Button, "Port Flow", 354, Row(2, 1), 80, 15},
    L("Intake Valve Dia:", 2, 2),
    F(1038, 2, 2, kFieldX, 60),
    {1062, FormKind::Label, "(Auto)", 215, Row(2, 2), 38, kH},
    L("Intake Valves/Port:", 2, 2, 258, 114),
    F(1056, 2, 2, 374, 60),
    L("Exhaust Valve Dia:", 2, 3),
    F(1040, 2, 3, kFieldX, 60),
    {1063, FormKind::Label, "(Auto)", 215, Row(2, 3), 38, kH},
    L("Exhaust Valves/Port:", 2, 3, 258, 114),
    F(1068, 2, 3, 374, 60),

    Group(1008, "Compression", 3),
    Light(2552),
    L("Compression Ratio:", 3, 0),
    F(1042, 3, 0),
    {2128, FormKind::Button, "Calculator", 254, Row(3, 0), 180, 15},
    L("Combustion Space:", 3, 1),
    F(1044, 3, 1),

    Group(1010, "Induction", 4),
    Light(2553),
    L("Manifold Type:", 4, 0),
    Wide(1048, 4, 0),
    L("Total Induction Airflow:", 4, 1),
    Wide(1046, 4, 1),
    Heading("Forced Induction Specifications:", 4, 2),
    Separator(1102, 4, 2),
    {2561, FormKind::LimitLight, nullptr, 240, Row(4, 2), 13, 13},
    L("Surge", 4, 2, 256, 36),
    {2562, FormKind::LimitLight, nullptr, 296, Row(4, 2), 13, 13},
    L("Choke", 4, 2, 312, 40),
    {2563, FormKind::LimitLight, nullptr, 356, Row(4, 2), 13, 13},
    L("Overspeed", 4, 2, 372, 62),
    L("Blower Type:", 4, 3),
    Wide(1070, 4, 3),
    L("Turbine Size:", 4, 4),
    F(1094, 4, 4),
    L("Turbine A/R:", 4, 4, kLabel2X, kLabel2W),
    F(1095, 4, 4, kField2X, kField2W),
    L("Number Turbos:", 4, 5),
    F(1096, 4, 5),
    L("Internal Ratio:", 4, 5, kLabel2X, kLabel2W),
    F(1088, 4, 5, kField2X, kField2W),
    L("Belt Ratio:", 4, 6),
    F(1090, 4, 6),
    L("Boost Limit:", 4, 6, kLabel2X, kLabel2W),
    F(1086, 4, 6, kField2X, kField2W),
    L("Intercooler Eff:", 4, 7),
    F(1072, 4, 7),
    L("IC Press. Drop:", 4, 7, kLabel2X, kLabel2W),
    F(1074, 4, 7, kField2X, kField2W),

    Group(1115, "Fuel", 5),
    Light(2557),
    L("Fuel:", 5, 0),
    Wide(1050, 5, 0),
    L("Nitrous:", 5, 1),
    F(1052, 5, 1),

    Group(1058, "Exhaust", 6),
    Light(2554),
    L("Exhaust Model:", 6, 0),
    Wide(1060, 6, 0),

    Group(1013, "Engine Output", 7),
    Light(2555),
    L("Peak Horsepower:", 7, 0),
    F(1189, 7, 0),
    F(1190, 7, 0, 240, 76),
    L("Peak Torque:", 7, 1),
    F(1192, 7, 1),
    F(1193, 7, 1, 240, 76),
    L("Average Horsepower:", 7, 2),
    F(1191, 7, 2),
    L("Average Torque:", 7, 2, kLabel2X, kLabel2W),
    F(1194, 7, 2, kField2X, kField2W),
    {1148, FormKind::Chart, nullptr, kLabelX, Row(7, 2) + 18, 412, 164},
};

}  // namespace input_form
