#pragma once

namespace fpalgo {

// Direction of the vector from (x1, y1) to (x2, y2) in whole degrees 0..359, rows growing
// downwards: equal columns give 270 upwards and 90 otherwise; the angle is read from a table
// of the tangents of whole degrees, so every caller rounds the same way.
int LineDirection(int x1, int y1, int x2, int y2);

// Whole degrees 0..90 whose tangent is nearest to t (t >= 0); above tan 89 degrees gives 90.
int ArcTanDegrees(double t);

// Mean of two directions 0..359, taken across 0 when they lie more than 180 apart.
int MeanDirection(int a, int b);

// Circular difference of two angles in degrees, 0..180.
int AngleDifference(int a, int b);

// a modulo 360 in 0..359 for any sign of a.
int Wrap360(int a);

// Integer square root (floor).
int ISqrt(int v);

}  // namespace fpalgo
