/*
 * Evaluates a measured curve against window definitions, finds its characteristic points and
 * switch edges, and sorts it into classes. EvaluateWindow picks its test by window kind and calls
 * FindCurvePoints for kinds 5 and 7. Switch windows 10 and 11 search a slope list for edges in
 * states 1 and 2, the states FindSlopes records. WindowResultText turns a result into the reply
 * line.
 */
#include "sim/evaluation.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_text.h"

namespace trivalon::sim {

namespace {

bool Inside(const TWindowDef& w, double x, double y) {
  // Corners may come in either order, and the edges count as inside.
  return x >= std::min(w.X1, w.X2) && x <= std::max(w.X1, w.X2) && y >= std::min(w.Y1, w.Y2) &&
         y <= std::max(w.Y1, w.Y2);
}

// The side of the window on which a point outside it lies; X sides first.
int SideOf(const TWindowDef& w, double x, double y) {
  if (x < std::min(w.X1, w.X2)) {
    return kSideLeft;
  }
  if (x > std::max(w.X1, w.X2)) {
    return kSideRight;
  }
  if (y > std::max(w.Y1, w.Y2)) {
    return kSideTop;
  }
  // Callers pass only points outside the window, so a point neither left, right nor above must be
  // below.
  return kSideBottom;
}

bool SideFits(int wanted, int actual) {
  return wanted == kSideAny || wanted == actual;
}

// First index whose X reaches x, or the size.
std::size_t FirstAtOrBeyond(const TCurve& curve, double x) {
  for (std::size_t i = 0; i < curve.Size(); ++i) {
    if (curve.X(i) >= x) {
      return i;
    }
  }
  return curve.Size();
}

}  // namespace

bool ParseWindowDef(std::string_view text, TWindowDef& window) {
  std::vector<std::string> f = SplitFields(text);
  if (f.size() != 8) {
    return false;
  }
  int64_t kind = 0, entry = 0, exit = 0, direction = 0;
  double v[4];
  // Fields 0 and 5 to 7 must be integers and fields 1 to 4 floats; on any failure window keeps its
  // old value, since it is assigned only at the end.
  if (!ParseInteger(f[0], kind) || !ParseInteger(f[5], entry) || !ParseInteger(f[6], exit) ||
      !ParseInteger(f[7], direction)) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (!ParseFloat(f[static_cast<std::size_t>(i + 1)], v[i])) {
      return false;
    }
  }
  window = {static_cast<int>(kind),
            v[0],
            v[1],
            v[2],
            v[3],
            static_cast<int>(entry),
            static_cast<int>(exit),
            static_cast<int>(direction)};
  return true;
}

TWindowResult EvaluateWindow(const TWindowDef& w, const TCurve& curve,
                             const std::vector<TSlope>& slopes) {
  TWindowResult r;
  r.Kind = w.Kind;
  if (w.Kind == 0 || curve.Size() == 0) {
    return r;
  }
  if (w.Kind == 2) {
    // Hysteresis: Y where the curve first reaches X1 on the way forward and
    // where it last leaves it on the way back.
    std::size_t forward = FirstAtOrBeyond(curve, w.X1);
    std::size_t backward = curve.Size();
    // Scanning from the end finds the last point at or beyond X1; when only one point reaches X1,
    // backward equals forward and the value is 0.
    for (std::size_t i = curve.Size(); i-- > 0;) {
      if (curve.X(i) >= w.X1) {
        backward = i;
        break;
      }
    }
    if (forward == curve.Size() || backward == curve.Size()) {
      r.Result = 1;
      return r;
    }
    r.EntryX = curve.X(forward);
    r.EntryY = curve.Y(forward);
    r.ExitX = curve.X(backward);
    r.ExitY = curve.Y(backward);
    r.Value = std::fabs(r.ExitY - r.EntryY);
    r.Result = r.Value >= std::min(w.Y1, w.Y2) && r.Value <= std::max(w.Y1, w.Y2) ? 0 : 1;
    r.RawDy = static_cast<int64_t>(curve.RawY[backward]) - curve.RawY[forward];
    return r;
  }
  if (w.Kind == 3) {
    std::size_t a = FirstAtOrBeyond(curve, std::min(w.X1, w.X2));
    std::size_t b = FirstAtOrBeyond(curve, std::max(w.X1, w.X2));
    // Equal X at both points would divide by zero, so the window fails instead. Example: Y 2 at X
    // 5 and Y 6 at X 15 give a slope of 0.4, which must lie between Y1 and Y2.
    if (a == curve.Size() || b == curve.Size() || curve.X(b) == curve.X(a)) {
      r.Result = 1;
      return r;
    }
    r.EntryX = curve.X(a);
    r.EntryY = curve.Y(a);
    r.ExitX = curve.X(b);
    r.ExitY = curve.Y(b);
    r.Value = (r.ExitY - r.EntryY) / (r.ExitX - r.EntryX);
    r.RawDy = static_cast<int64_t>(curve.RawY[b]) - curve.RawY[a];
    r.RawDx = static_cast<int64_t>(curve.RawX[b]) - curve.RawX[a];
    r.Result = r.Value >= std::min(w.Y1, w.Y2) && r.Value <= std::max(w.Y1, w.Y2) ? 0 : 1;
    return r;
  }
  if (w.Kind == 10 || w.Kind == 11) {
    // Switch windows: the first edge of the matching half inside the window.
    int wanted = w.Direction == 0 ? 1 : 2;
    for (std::size_t k = 0; k < slopes.size(); ++k) {
      if (slopes[k].State == wanted && Inside(w, slopes[k].X, slopes[k].Y)) {
        r.EntryX = slopes[k].X;
        r.EntryY = slopes[k].Y;
        r.ExitX = static_cast<double>(k + 1);  // the edge number
        r.Result = 0;
        return r;
      }
    }
    r.Result = 1;
    return r;
  }

  // Kinds 1, 4..7 look at the stretch of the curve inside the window.
  std::size_t first = curve.Size();
  // Only the first stretch inside the window is examined; a later re-entry of the curve is
  // ignored.
  for (std::size_t i = 0; i < curve.Size(); ++i) {
    if (Inside(w, curve.X(i), curve.Y(i))) {
      first = i;
      break;
    }
  }
  if (first == curve.Size()) {
    // A curve that never enters the window passes only a kind 6 window; every other kind fails.
    r.Result = w.Kind == 6 ? 0 : 1;
    return r;
  }
  std::size_t last = first;
  while (last + 1 < curve.Size() && Inside(w, curve.X(last + 1), curve.Y(last + 1))) {
    ++last;
  }
  r.EntryX = curve.X(first);
  r.EntryY = curve.Y(first);
  r.ExitX = curve.X(last);
  r.ExitY = curve.Y(last);
  // A curve that starts inside counts as entering from the left; one that ends inside gets exit
  // side -1, which fails the side test below.
  r.EntrySide = first == 0 ? kSideLeft : SideOf(w, curve.X(first - 1), curve.Y(first - 1));
  r.ExitSide = last + 1 == curve.Size() ? -1 : SideOf(w, curve.X(last + 1), curve.Y(last + 1));
  r.MinX = r.MaxX = r.EntryX;
  r.MinY = r.MaxY = r.EntryY;
  for (std::size_t i = first; i <= last; ++i) {
    if (curve.Y(i) < r.MinY) {
      r.MinY = curve.Y(i);
      r.MinX = curve.X(i);
    }
    if (curve.Y(i) > r.MaxY) {
      r.MaxY = curve.Y(i);
      r.MaxX = curve.X(i);
    }
  }
  switch (w.Kind) {
    case 6:  // "Nicht": the curve must not touch the window
      r.Result = 1;
      break;
    case 5: {  // "Block": the curve's force maximum lies in the window
      TCurvePoints p = FindCurvePoints(curve);
      r.MaxX = p.MaxYX;
      r.MaxY = p.MaxYY;
      // Reports and tests the curve's overall force maximum, not the maximum within the stretch.
      r.Result = Inside(w, p.MaxYX, p.MaxYY) ? 0 : 1;
      break;
    }
    case 7: {  // "Letzt": the point of greatest travel lies in the window
      TCurvePoints p = FindCurvePoints(curve);
      r.Result = Inside(w, p.MaxXX, p.MaxXY) ? 0 : 1;
      break;
    }
    default:
      r.Result =
          SideFits(w.Entry, r.EntrySide) && r.ExitSide >= 0 && SideFits(w.Exit, r.ExitSide) ? 0 : 1;
      break;
  }
  return r;
}

std::string WindowResultText(const TWindowResult& r) {
  return Decimal(r.Kind) + ' ' + Decimal(r.Result < 0 ? 0 : r.Result) + ' ' + Fixed6(r.EntryX) +
         ' ' + Fixed6(r.EntryY) + ' ' + Fixed6(r.ExitX) + ' ' + Fixed6(r.ExitY) + ' ' +
         Fixed6(r.MinX) + ' ' + Fixed6(r.MinY) + ' ' + Fixed6(r.MaxX) + ' ' + Fixed6(r.MaxY) + ' ' +
         Fixed6(r.Value);
}

TCurvePoints FindCurvePoints(const TCurve& curve) {
  TCurvePoints p;
  if (curve.Size() == 0) {
    return p;
  }
  std::size_t maxX = 0, minY = 0, maxY = 0;
  // Strict comparisons keep the earliest index on ties; positions are found on raw counts and only
  // then turned into units.
  for (std::size_t i = 1; i < curve.Size(); ++i) {
    if (curve.RawX[i] > curve.RawX[maxX]) {
      maxX = i;
    }
    if (curve.RawY[i] < curve.RawY[minY]) {
      minY = i;
    }
    if (curve.RawY[i] > curve.RawY[maxY]) {
      maxY = i;
    }
  }
  std::size_t last = curve.Size() - 1;
  p.LastX = curve.X(last);
  p.LastY = curve.Y(last);
  p.MaxXX = curve.X(maxX);
  p.MaxXY = curve.Y(maxX);
  p.MinYX = curve.X(minY);
  p.MinYY = curve.Y(minY);
  p.MaxYX = curve.X(maxY);
  p.MaxYY = curve.Y(maxY);
  return p;
}

std::vector<TSlope> FindSlopes(const TCurve& curve) {
  std::vector<TSlope> slopes;
  if (curve.Size() < 4) {
    return slopes;
  }
  // A switch snaps where the force has reached about 40 % of its top on the
  // way forward, and snaps back a little earlier on the return.
  TCurvePoints p = FindCurvePoints(curve);
  // With a force maximum of 8, the forward edge is the first point reaching 3.2 and the return
  // edge the first point from the reversal at or below 2.8; each edge is recorded at most once.
  double forwardLevel = p.MaxYY * 0.4;
  std::size_t top = 0;
  for (std::size_t i = 0; i < curve.Size(); ++i) {
    // The reversal point is the first point of largest raw X, the same one FindCurvePoints reports
    // as MaxX.
    if (curve.RawX[i] > curve.RawX[top]) {
      top = i;
    }
  }
  for (std::size_t i = 0; i < top; ++i) {
    if (curve.Y(i) >= forwardLevel) {
      slopes.push_back({1, curve.X(i), curve.Y(i)});
      break;
    }
  }
  double returnLevel = p.MaxYY * 0.35;
  for (std::size_t i = top; i < curve.Size(); ++i) {
    if (curve.Y(i) <= returnLevel) {
      slopes.push_back({2, curve.X(i), curve.Y(i)});
      break;
    }
  }
  return slopes;
}

TClassification Classify(const TCurve& curve, int function, int parameter,
                         const std::array<double, 4>& limits) {
  TClassification c;
  if (curve.Size() == 0) {
    return c;
  }
  bool yChannel = function == kFunctionClassifyY;
  auto value = [&](std::size_t i) { return yChannel ? curve.Y(i) : curve.X(i); };
  double v = value(0);
  // Parameter 1 takes the last value, 2 the minimum, and any other value the maximum.
  if (parameter == 1) {
    v = value(curve.Size() - 1);
  } else {
    for (std::size_t i = 1; i < curve.Size(); ++i) {
      v = parameter == 2 ? std::min(v, value(i)) : std::max(v, value(i));
    }
  }
  std::array<double, 4> bounds = limits;
  // Sorting lets the limits come in any order. With limits 10, 20, 30, 40, a value of 25 is class
  // 2 and 40 is class 3, since the top bound is inclusive; 9 and 41 are class 0.
  std::sort(bounds.begin(), bounds.end());
  c.Value = v;
  if (v < bounds[0] || v > bounds[3]) {
    c.Class = 0;
  } else if (v < bounds[1]) {
    c.Class = 1;
  } else if (v < bounds[2]) {
    c.Class = 2;
  } else {
    c.Class = 3;
  }
  return c;
}

}  // namespace trivalon::sim
