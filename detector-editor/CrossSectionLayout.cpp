/*
 * Turns a detector or collimator model into a picture for one panel, finds the label under the
 * pointer, and picks the zoom that fits a view to its panel. Regions and dimension shapes stay in
 * drawing units, but label boxes are already pixels for the given state and panel, so a picture
 * must be composed again after a zoom, pan or resize before LabelAt is asked. FitView changes no
 * state: its result takes effect once ApplyFit writes it to the TViewState that the next
 * ComposeView reads.
 */
#include "CrossSectionLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bovral {

void TViewState::ZoomIn()
{
    if (!Started || Closing)
        return;
    // A step out does not exactly undo a step in: from 1, in gives 1.025 and out then gives
    // 0.999375.
    Zoom += Zoom * 25 / 1000;
    Fitted = false;
}

void TViewState::ZoomOut()
{
    Zoom -= Zoom * 25 / 1000;
    Fitted = false;
}

void TViewState::Drag(int panX0, int panY0, QPointF from, QPointF to)
{
    // One pixel is 100 / Zoom drawing units, so at zoom 2 a move of 30 pixels to the right adds
    // 1500. The sum starts from the pan passed in, not from PanX, so truncation does not add up
    // over a drag.
    PanX = Trunc(panX0 + (to.x() - from.x()) * 100 / Zoom);
    // Panel y grows downward and drawing y upward, hence from minus to.
    PanY = Trunc(panY0 + (from.y() - to.y()) * 100 / Zoom);
    Fitted = false;
}

TViewPicture ComposeView(const TBovralModel& model, TViewCode view, const TViewState& state, QSizeF panel,
                         const TLabelCell& cell, const TLabelText& text)
{
    TViewPicture picture;
    picture.View = view;
    picture.Regions = Regions(model, view);
    if (!Extent(picture.Regions)) {
        picture.Regions.clear(); // nothing has an area: nothing is drawn, not even the dimensions
        return picture;
    }
    // Dividing by the zoom keeps arrows and gaps the same size on screen: with spacing 4.8 at zoom
    // 2, u is 2.4 and an arrowhead of 210u is 504 units long, about 10 pixels as at any other
    // zoom.
    const double u = state.LabelSpacing / state.Zoom;
    picture.Dimensions =
        Dimensions(model, view, state.Zoom, state.LabelSpacing, [&](TEditField f) { return int(text(f).size()); });
    const TViewMapping mapping(state, panel);
    // Shapes and Labels gain one entry per dimension, so one index means the same value in all
    // three lists.
    for (const TDimension& d : picture.Dimensions) {
        picture.Shapes.push_back(DimensionLineShape(d.Placement, d.Kind, d.X1, d.X2, d.Y1, d.Y2, d.Offset, u));
        TLabel label{d.Field, text(d.Field), mapping.ToPixel(d.Anchor), {}};
        // Pixel y grows downward, so the top of the box is the base line minus the ascent. With
        // the default cell, 5 characters give a box of 50 by 19 pixels; an empty text gives a box
        // without width, which contains no point.
        label.Box = QRectF(label.Baseline.x(), label.Baseline.y() - cell.Ascent, cell.CharWidth * label.Text.size(),
                           cell.Ascent + cell.Descent);
        picture.Labels.push_back(label);
    }
    return picture;
}

const std::vector<THoverEntry>& HoverOrder(TViewCode view)
{
    static const std::vector<THoverEntry> coaxial = {
        {Field(DC_CrystalSideDeadLayer), "StaticText13"},
        {Field(DC_CrystalSideCladdingThickness), "StaticText17"},
        {Field(DC_DetectorCapSideThickness), "StaticText2"},
        {Field(DC_CrystalHoleHeight), "StaticText11"},
        {Field(DC_CrystalHoleBottomDeadLayer), "StaticText15"},
        {Field(DC_DetectorCapFrontThickness), "StaticText19"},
        {Field(DC_CrystalFrontDeadLayer), "StaticText12"},
        {Field(DC_CrystalBackDeadLayer), "StaticText14"},
        {Field(DC_DetectorCapBackThickness), "StaticText3"},
        {Field(DC_CapToCrystalDistance), "StaticText18"},
        {Field(DC_CrystalHeight), "StaticText9"},
        {Field(DC_DetectorMountingThickness), "StaticText4"},
        {Field(DC_CrystalHoleSideDeadLayer), "StaticText16"},
        {Field(DC_DetectorCapDiameter), "StaticText20"},
        {Field(DC_CrystalDiameter), "StaticText1"},
        {Field(DC_CrystalHoleDiameter), "StaticText10"},
    };
    static const std::vector<THoverEntry> scintillator = {
        {Field(DS_DetectorSideCapThickness), "StaticText28"},
        {Field(DS_DetectorFrontCapThickness), "StaticText27"},
        {Field(DS_CrystalHeight), "StaticText7"},
        {Field(DS_DetectorFrontPackagingThickness), "StaticText25"},
        {Field(DS_DetectorSidePackagingThickness), "StaticText26"},
        {Field(DS_CrystalSideReflectorThickness), "StaticText21"},
        {Field(DS_DetectorMountingThickness), "StaticText24"},
        {Field(DS_CrystalFrontCladdingThickness), "StaticText22"},
        {Field(DS_CrystalFrontReflectorThickness), "StaticText8"},
        {Field(DS_CrystalSideCladdingThickness), "StaticText23"},
        {Field(DS_CrystalDiameter), "StaticText6"},
    };
    static const std::vector<THoverEntry> collimator1 = {
        {FieldT1Height, "StaticText32"},
        {FieldT1Hole, "StaticText30"},
        {FieldT1Front, "StaticText31"},
        {FieldT1Side, "StaticText29"},
    };
    static const std::vector<THoverEntry> collimator2 = {
        {FieldT2Filter, "StaticText60"},
        {FieldT2CutHeight, "StaticText59"},
        {FieldT2CutWidth, "StaticText58"},
        {FieldT2Side, "StaticText57"},
        {FieldT2Height, "StaticText44"},
    };
    static const std::vector<THoverEntry> none;
    switch (view) {
    case ViewCoaxial:
        return coaxial;
    case ViewScintillator:
        return scintillator;
    case ViewCollimator1:
        return collimator1;
    case ViewCollimator2:
        return collimator2;
    case ViewNoCollimator:
        break;
    }
    return none;
}

std::optional<TEditField> LabelAt(const TViewPicture& picture, QPointF pixel)
{
    // The hover order is the outer loop, so it settles overlaps, not the order in which
    // ComposeView added the labels.
    for (const THoverEntry& entry : HoverOrder(picture.View))
        for (const TLabel& label : picture.Labels)
            if (label.Field == entry.Field && label.Box.contains(pixel))
                return entry.Field;
    return std::nullopt;
}

namespace {

bool Usable(double z)
{
    return std::isfinite(z) && z > 0;
}

// The zoom of a formula, when its denominator is positive and the result usable.
std::optional<double> Ratio(double numerator, double denominator)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(denominator > 0))
        return std::nullopt;
    // A panel too small for its margins makes the numerator negative, and Usable then turns the
    // result away.
    const double z = numerator / denominator;
    return Usable(z) ? std::optional(z) : std::nullopt;
}

int MaxChars(const TLabelText& text, std::initializer_list<TEditField> fields)
{
    int n = 0;
    for (TEditField f : fields)
        n = std::max(n, int(text(f).size()));
    return n;
}

} // namespace

TFit FitView(const TBovralModel& model, TViewCode view, QSizeF panel, const TLabelText& text)
{
    const double W = panel.width(), Hgt = panel.height();
    TFit fit;
    const bool detector = view == ViewCoaxial || view == ViewScintillator;
    const double k = detector ? 4.8 : 3.7;
    fit.LabelSpacing = k;
    std::optional<double> z;
    int labelChars = 0; // the widest label beside the drawing
    switch (view) {
    case ViewCoaxial: {
        const TCoaxialGeometry c = CoaxialGeometry(model.Detector);
        const double side =
            (DrawingValue(model.Detector[DC_DetectorCapDiameter]) - DrawingValue(model.Detector[DC_CrystalDiameter])) / 2;
        const int len = MaxChars(text, {Field(DC_CapToCrystalDistance), Field(DC_CrystalHeight),
                                        Field(DC_DetectorMountingThickness)});
        labelChars = len;
        if (c.yKT > c.xKR)
            z = Ratio(Hgt * 100 - ((c.yKT - c.yVT) / 2 + 12500.0 / 19) * 20, 2.0 * c.yVT);
        else
            z = Ratio(W * 100 - 6000 / k - (15000.0 * len + 15000) / k, 2 * (c.xHR + side));
        break;
    }
    case ViewScintillator: {
        const DetectorRecord& d = model.Detector;
        const TScintillatorGeometry s = ScintillatorGeometry(d);
        const double mnt = DrawingValue(d[DS_DetectorMountingThickness]);
        const int len = MaxChars(text, {Field(DS_CrystalHeight), Field(DS_DetectorFrontPackagingThickness),
                                        Field(DS_DetectorMountingThickness)});
        labelChars = len;
        const int capR = -s.xKL;
        // With a panel 600 wide, 5 characters and capR = 4000, the width formula gives (60000 −
        // 62.5 − 20833.3) / 8000, about 4.89.
        if (capR >= s.yLT + mnt / 2)
            z = Ratio(W * 100 - 300 / k - 20000.0 * len / k, 2.0 * capR);
        else
            z = Ratio(Hgt * 100 - 15000 / k,
                      2 * (s.yLT + mnt + DrawingValue(d[DS_DetectorFrontPackagingThickness]) +
                           DrawingValue(d[DS_DetectorFrontCapThickness])));
        // Moves the drawing up by half the mounting plate, which lies below the crystal, so that
        // the whole sits nearer the panel's centre. The other views leave the pan at 0.
        fit.PanY = Trunc(mnt / 2);
        break;
    }
    case ViewCollimator1: {
        const double outer = DrawingValue(model.CollimatorOuterDiameter());
        const double length = DrawingValue(model.Collimator[T1_CollHeight]);
        labelChars = MaxChars(text, {FieldT1Height, FieldT1Front});
        z = outer > length ? Ratio(Hgt * 100 - 60000 / k, outer) : Ratio(W * 100 - 60000 / k, length);
        break;
    }
    case ViewCollimator2: {
        const TCollimator2Geometry g = Collimator2Geometry(model);
        const double length = DrawingValue(model.Collimator[T2_CollHeight]);
        const double w = 2 * (-g.Detector.xDL + DrawingValue(model.Collimator[T2_X_CollSideThickness]) +
                              DrawingValue(model.Collimator[T2_CollFrontThickness]));
        labelChars = MaxChars(text, {FieldT2Height, FieldT2CutHeight});
        z = w > length ? Ratio(Hgt * 100 - 45000 / k, w) : Ratio(W * 100 - 45000 / k, length);
        break;
    }
    case ViewNoCollimator:
        return fit; // the zoom stays as it was
    }
    // The formulas fit one direction of a square panel; the drawing, shifted by the pan, must also fit
    // the other direction with room for the labels beside and above it.
    const std::optional<TDrawBox> box = Extent(Regions(model, view));
    // Returning before fit.Zoom is set discards a z found above; the label spacing and pan are
    // still handed back.
    if (!box)
        return fit; // nothing to fit: the zoom stays as it was
    // The panel's centre shows the point (−PanX, −PanY), so the edge farther from it after the
    // shift decides the room needed: edges at −3000 and 3000 with a pan of 200 need 3200.
    const double halfWidth = std::max(std::abs(box->Left + fit.PanX), std::abs(box->Right + fit.PanX));
    const double halfHeight = std::max(std::abs(box->Bottom + fit.PanY), std::abs(box->Top + fit.PanY));
    const double marginX = 10.0 * std::max(labelChars, 4) + 30, marginY = 42;
    // A limit lowers z, or supplies it when the formula gave none. A panel 600 wide with
    // 5-character labels leaves 300 − 80 = 220 pixels per side, so a half width of 4000 holds the
    // zoom to 5.5. A direction without room gives no limit and is passed over.
    for (auto limit : {Ratio((W / 2 - marginX) * 100, halfWidth), Ratio((Hgt / 2 - marginY) * 100, halfHeight)})
        if (limit)
            z = z ? std::min(*z, *limit) : *limit;
    fit.Zoom = z;
    return fit;
}

void ApplyFit(TViewState& state, const TFit& fit)
{
    state.PanX = fit.PanX;
    state.PanY = fit.PanY;
    state.LabelSpacing = fit.LabelSpacing;
    if (fit.Zoom)
        state.Zoom = *fit.Zoom;
    state.Fitted = true;
}

} // namespace bovral
