#pragma once
// Angle helpers of the view rotation, thumbnails and widgets, in degrees,
// and a relative float comparison. Pure and thread-safe.

// The angle folded into [0, 360): the remainder of division by 360, plus
// 360 for a negative input. A negative multiple of 360 gives 360, which
// callers that snap or compare rely on.
float NormalizeAngle(float degrees);
int NormalizeAngleInt(int degrees);

// The quarter turn nearest to the normalised angle: 0 below 45 and above
// 315, 90 below 135, 180 below 225, else 270 (45 gives 90, 315 gives 270).
float SnapToQuarterTurn(float degrees);

// True when a and b differ by less than 1% of a. Equal values are always
// nearly equal, zeros and infinities included; NaN equals nothing.
bool NearlyEqual(float a, float b);

// An angle in radians, in degrees.
double RadiansToDegrees(double radians);
