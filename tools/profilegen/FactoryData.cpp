// The calibration data of the factory profiles: the A curves follow the
// two-piece rule of their slopes; the CLUT samples a smooth response of the
// scanner (a multilinear blend of its corners with a chroma gain, corrected
// onto its measured grey axis), clamped to what 16-bit XYZ holds, and then
// fitted to the node counts that each member must show. Every step is
// deterministic; the result is checked property by property before it is
// used.
#include "Profiles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace profilegen {

namespace {

using Vec = std::array<double, 3>;

constexpr Node kBlack{26, 16, 70};
constexpr Node kWhite{63189, 65535, 54060};
constexpr double kKnee = 0.87618;
constexpr std::uint16_t kXTop = 63189;
constexpr Vec kD50{0.9642, 1.0, 0.8249};
// a* and b* are pushed this far past a bound when a node is moved across it.
constexpr double kMargin = 0.05;

struct Grid {
  std::vector<Node> nodes = std::vector<Node>(kNodes);
  std::vector<bool> locked = std::vector<bool>(kNodes, false);
  std::vector<bool> zero = std::vector<bool>(kNodes, false);
};

void Fail(const std::string& what)
{
  throw std::runtime_error(what);
}

std::vector<std::uint16_t> MakeCurve(double slope)
{
  std::vector<std::uint16_t> curve(kCurveEntries);
  const double kneeX = kKnee / slope;
  for (int i = 0; i < kCurveEntries; ++i) {
    const double x = i / 1023.0;
    const double y = slope * x <= kKnee ? slope * x : kKnee + (x - kneeX) * (1.0 - kKnee) / (1.0 - kneeX);
    curve[i] = static_cast<std::uint16_t>(std::lround(65535.0 * y));
  }
  return curve;
}

// Monotone cubic interpolation (Fritsch-Carlson) through values at
// k = 0, 4, 8, 12, 16, evaluated at k.
double MonotoneAt(const std::array<double, 5>& ys, double k)
{
  const double h = 4.0;
  std::array<double, 4> slope{};
  for (int i = 0; i < 4; ++i)
    slope[i] = (ys[i + 1] - ys[i]) / h;
  std::array<double, 5> tangent{};
  tangent[0] = slope[0];
  tangent[4] = slope[3];
  for (int i = 1; i < 4; ++i)
    tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0.0 : (slope[i - 1] + slope[i]) / 2.0;
  for (int i = 0; i < 4; ++i) {
    if (slope[i] == 0.0) {
      tangent[i] = tangent[i + 1] = 0.0;
      continue;
    }
    const double a = tangent[i] / slope[i];
    const double b = tangent[i + 1] / slope[i];
    const double s = a * a + b * b;
    if (s > 9.0) {
      const double t = 3.0 / std::sqrt(s);
      tangent[i] = t * a * slope[i];
      tangent[i + 1] = t * b * slope[i];
    }
  }
  const int i = std::min(3, static_cast<int>(k / h));
  const double t = (k - i * h) / h;
  const double t2 = t * t;
  const double t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * tangent[i] + (-2 * t3 + 3 * t2) * ys[i + 1] +
         (t3 - t2) * h * tangent[i + 1];
}

// The smooth response before any clamping, at CLUT inputs u, v, w in 0..1.
class Response {
 public:
  Response(const FactorySpec& spec, double saturation)
  {
    for (int c = 0; c < 3; ++c) {
      m_red[c] = spec.references[3][c] + spec.redExcess[c];
      m_green[c] = spec.references[4][c] + spec.greenExcess[c];
      m_blue[c] = spec.references[5][c] + spec.blueExcess[c];
      m_excess[c] = kWhite[c] - (m_red[c] + m_green[c] + m_blue[c]) + 2.0 * kBlack[c];
    }
    m_saturation = saturation;
    for (int c = 0; c < 3; ++c) {
      const std::array<double, 5> grey{double(kBlack[c]), double(spec.references[0][c]),
                                       double(spec.references[1][c]), double(spec.references[2][c]),
                                       double(kWhite[c])};
      for (int k = 0; k < kGrid; ++k) {
        const double u = k / 16.0;
        m_greyCorrection[k][c] = MonotoneAt(grey, k) - Blend(u, u, u)[c];
      }
    }
  }

  Vec At(int r, int g, int b) const
  {
    Vec v = Blend(r / 16.0, g / 16.0, b / 16.0);
    // Pull the grey axis onto the measured greys, fading with distance.
    const double level = (r + g + b) / 3.0;
    const double spread = (std::max({r, g, b}) - std::min({r, g, b})) / 16.0;
    const double weight = (1.0 - spread) * (1.0 - spread);
    const int k = std::min(15, static_cast<int>(level));
    const double t = level - k;
    for (int c = 0; c < 3; ++c)
      v[c] += weight * ((1.0 - t) * m_greyCorrection[k][c] + t * m_greyCorrection[k + 1][c]);
    return v;
  }

 private:
  Vec Blend(double u, double v, double w) const
  {
    Vec out{};
    const double pairs = (u * v + v * w + u * w) / 3.0;
    for (int c = 0; c < 3; ++c)
      out[c] = kBlack[c] + u * (m_red[c] - kBlack[c]) + v * (m_green[c] - kBlack[c]) +
               w * (m_blue[c] - kBlack[c]) + pairs * m_excess[c];
    // Chroma gain about the neutral of the same Y; the corners keep theirs.
    const double gain = 1.0 + (m_saturation - 1.0) * (1.0 - std::abs(2 * u - 1) * std::abs(2 * v - 1) *
                                                                 std::abs(2 * w - 1));
    for (int c = 0; c < 3; ++c) {
      const double neutral = out[1] * kD50[c];
      out[c] = neutral + gain * (out[c] - neutral);
    }
    return out;
  }

  Vec m_red{}, m_green{}, m_blue{}, m_excess{};
  double m_saturation = 1.0;
  std::array<Vec, kGrid> m_greyCorrection{};
};

bool OutOfRange(const Node& n)
{
  const std::array<double, 3> lab = NodeToLab(n);
  return lab[1] < -128.0 || lab[1] > 127.0 || lab[2] < -128.0 || lab[2] > 127.0;
}

// Where a* (channel 0, X) or b* (channel 2, Z) of the node lies when that
// channel takes the value v. a* rises with X, b* falls with Z.
double LabAt(Node node, int c, long v)
{
  node[c] = static_cast<std::uint16_t>(v);
  return NodeToLab(node)[c == 0 ? 1 : 2];
}

// The first value in [low, high] at which the rising predicate holds, or
// high + 1.
long FirstTrue(long low, long high, const std::function<bool(long)>& holds)
{
  while (low <= high) {
    const long mid = low + (high - low) / 2;
    if (holds(mid))
      high = mid - 1;
    else
      low = mid + 1;
  }
  return low;
}

// The value of channel c nearest to the node's own, within [low, high], at
// which a* or b* lies inside the bounds (inside) or beyond one of them (not
// inside), by the margin; -1 when there is none.
long Nearest(const Node& node, int c, long low, long high, bool inside)
{
  const double sign = c == 0 ? 1.0 : -1.0;  // make the Lab value rise with v
  const auto rising = [&](long v) { return sign * LabAt(node, c, v); };
  const double lower = c == 0 ? -128.0 : -127.0;  // bounds of sign * value
  const double upper = c == 0 ? 127.0 : 128.0;
  const long from = node[c];
  if (inside) {
    const long first = FirstTrue(low, high, [&](long v) { return rising(v) >= lower + kMargin; });
    const long last = FirstTrue(low, high, [&](long v) { return rising(v) > upper - kMargin; }) - 1;
    if (first > last)
      return -1;
    return std::clamp(from, first, last);
  }
  long best = -1;
  const long above = FirstTrue(low, high, [&](long v) { return rising(v) > upper + kMargin; });
  if (above <= high)
    best = above;
  const long below = FirstTrue(low, high, [&](long v) { return rising(v) >= lower - kMargin; }) - 1;
  if (below >= low && (best < 0 || std::abs(from - below) < std::abs(best - from)))
    best = below;
  return best;
}

struct Move {
  double cost;
  int index;
  int channel;
  long value;
};

class Builder {
 public:
  Builder(const FactorySpec& spec, const std::vector<const std::vector<Node>*>& others, double saturation)
      : m_spec(spec), m_others(others), m_response(spec, saturation)
  {
    Sample();
    ChooseZeroNodes();
    ChooseFullNodes();
    ReachChannelBounds();
    Pin();
  }

  // Nodes out of the Lab range as sampled, before any fitting.
  int CountOutOfRange() const
  {
    int count = 0;
    for (const Node& n : m_grid.nodes)
      count += OutOfRange(n) ? 1 : 0;
    return count;
  }

  std::vector<Node> Finish()
  {
    FitOutOfRangeCount();
    SeparateFromOthers();
    return m_grid.nodes;
  }

 private:
  std::uint16_t ZTop() const { return m_spec.maxZ == 65535 ? 65534 : m_spec.maxZ; }

  void Sample()
  {
    m_unclamped.resize(kNodes);
    for (int r = 0; r < kGrid; ++r)
      for (int g = 0; g < kGrid; ++g)
        for (int b = 0; b < kGrid; ++b) {
          const int i = NodeIndex(r, g, b);
          const Vec u = m_response.At(r, g, b);
          m_unclamped[i] = u;
          const long tops[3] = {kXTop - 1, 65534, ZTop()};
          for (int c = 0; c < 3; ++c)
            m_grid.nodes[i][c] = static_cast<std::uint16_t>(std::clamp(std::lround(u[c]), 0L, tops[c]));
        }
    // Nodes that are pinned below keep their place in the counts.
    for (int k = 0; k < kGrid; ++k)
      m_grid.locked[NodeIndex(k, k, k)] = true;
    for (const auto& [r, g, b] : kReferencePlaces)
      m_grid.locked[NodeIndex(r, g, b)] = true;
  }

  void ChooseZeroNodes()
  {
    std::vector<int> chosen;
    if (m_spec.zeroNodes > 0) {
      for (int r = m_spec.zeroRedEdgeStart; r < kGrid; ++r)
        chosen.push_back(NodeIndex(r, 0, 0));
      std::vector<std::pair<double, int>> candidates;
      for (int r = 6; r < kGrid; ++r)
        for (int g = 0; g <= 1; ++g)
          for (int b = 0; b <= 4; ++b) {
            if (g == 0 && b == 0)
              continue;
            const Vec& u = m_unclamped[NodeIndex(r, g, b)];
            candidates.push_back({std::max({u[0] / kD50[0], u[1], u[2] / kD50[2]}), NodeIndex(r, g, b)});
          }
      std::sort(candidates.begin(), candidates.end());
      for (const auto& [score, index] : candidates) {
        if (static_cast<int>(chosen.size()) == m_spec.zeroNodes)
          break;
        chosen.push_back(index);
      }
    }
    for (int index : chosen) {
      m_grid.zero[index] = true;
      m_grid.locked[index] = true;
      m_grid.nodes[index] = {0, 0, 0};
    }
    // Nowhere else may a node hold black of all three.
    for (int i = 0; i < kNodes; ++i) {
      if (m_grid.zero[i] || m_grid.nodes[i] != Node{0, 0, 0})
        continue;
      const Vec& u = m_unclamped[i];
      const int c = static_cast<int>(std::max_element(u.begin(), u.end()) - u.begin());
      m_grid.nodes[i][c] = 1;
    }
  }

  void ChooseFullNodes()
  {
    int pinned = 0;
    for (const Node& n : m_spec.references)
      pinned += (n[1] == 65535 || n[2] == 65535) ? 1 : 0;
    ++pinned;  // the white node
    std::vector<std::pair<double, int>> candidates;
    for (int i = 0; i < kNodes; ++i) {
      if (!m_grid.locked[i])
        candidates.push_back({-std::max(m_unclamped[i][1], m_unclamped[i][2]), i});
    }
    std::sort(candidates.begin(), candidates.end());
    const int wanted = m_spec.fullNodes - pinned;
    if (wanted < 0 || wanted > static_cast<int>(candidates.size()))
      Fail("impossible count of nodes with 65535");
    for (int j = 0; j < wanted; ++j) {
      const int i = candidates[j].second;
      const Vec& u = m_unclamped[i];
      bool any = false;
      for (int c = 1; c < 3; ++c) {
        if (u[c] >= 65535.0) {
          m_grid.nodes[i][c] = 65535;
          any = true;
        }
      }
      if (!any)
        m_grid.nodes[i][u[1] >= u[2] ? 1 : 2] = 65535;
    }
  }

  // Each channel reaches 0, and Z its stated top.
  void ReachChannelBounds()
  {
    for (int c = 0; c < 3; ++c) {
      int lowest = -1;
      bool reached = false;
      for (int i = 0; i < kNodes && !reached; ++i) {
        reached = m_grid.nodes[i][c] == 0;
        if (!m_grid.locked[i] && (lowest < 0 || m_unclamped[i][c] < m_unclamped[lowest][c]))
          lowest = i;
      }
      if (!reached && !ReferenceHasZero(c))
        m_grid.nodes[lowest][c] = 0;
    }
    if (m_spec.maxZ == 65535)
      return;
    int highest = -1;
    for (int i = 0; i < kNodes; ++i) {
      if (m_grid.nodes[i][2] == m_spec.maxZ)
        return;
      if (!m_grid.locked[i] && (highest < 0 || m_unclamped[i][2] > m_unclamped[highest][2]))
        highest = i;
    }
    m_grid.nodes[highest][2] = m_spec.maxZ;
  }

  bool ReferenceHasZero(int c) const
  {
    return std::any_of(m_spec.references.begin(), m_spec.references.end(), [c](const Node& n) { return n[c] == 0; });
  }

  void Pin()
  {
    for (int k = 0; k < kGrid; ++k) {
      Node& n = m_grid.nodes[NodeIndex(k, k, k)];
      for (int c = 0; c < 3; ++c) {
        const std::array<double, 5> grey{double(kBlack[c]), double(m_spec.references[0][c]),
                                         double(m_spec.references[1][c]), double(m_spec.references[2][c]),
                                         double(kWhite[c])};
        n[c] = static_cast<std::uint16_t>(std::lround(MonotoneAt(grey, k)));
      }
    }
    for (std::size_t j = 0; j < kReferencePlaces.size(); ++j) {
      const auto& [r, g, b] = kReferencePlaces[j];
      m_grid.nodes[NodeIndex(r, g, b)] = m_spec.references[j];
    }
    m_grid.nodes[NodeIndex(0, 0, 0)] = kBlack;
    m_grid.nodes[NodeIndex(16, 16, 16)] = kWhite;
  }

  // Highest X and Z a node may take without changing its counts.
  long XHigh() const { return kXTop - 1; }
  long ZHigh(const Node& n) const { return n[2] == 65535 ? 65535 : ZTop(); }
  long ZLow(const Node& n) const { return n[2] == 65535 ? 65535 : 0; }

  // Moves nodes across the a*/b* bounds until the count is met, cheapest
  // first.
  void FitOutOfRangeCount()
  {
    const int count = CountOutOfRange();
    const bool bringIn = count > m_spec.outOfRangeNodes;
    std::vector<Move> moves;
    for (int i = 0; i < kNodes; ++i) {
      const Node& n = m_grid.nodes[i];
      if (m_grid.locked[i] || OutOfRange(n) != bringIn)
        continue;
      const Move move = bringIn ? MoveIn(i) : MoveOut(i);
      if (move.index >= 0)
        moves.push_back(move);
    }
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
      return a.cost != b.cost ? a.cost < b.cost : a.index < b.index;
    });
    const int needed = std::abs(count - m_spec.outOfRangeNodes);
    if (needed > static_cast<int>(moves.size()))
      Fail("cannot reach the out-of-range count");
    for (int j = 0; j < needed; ++j) {
      Node& n = m_grid.nodes[moves[j].index];
      if (moves[j].channel == 3) {
        n = m_moveInTargets[moves[j].index];
      } else {
        n[moves[j].channel] = static_cast<std::uint16_t>(moves[j].value);
      }
    }
  }

  Move MoveIn(int i)
  {
    Node n = m_grid.nodes[i];
    const std::array<double, 3> lab = NodeToLab(n);
    double cost = 0.0;
    const auto inside = [](double v) { return v >= -128.0 + kMargin && v <= 127.0 - kMargin; };
    if (!inside(lab[1])) {
      const long x = Nearest(n, 0, 1, XHigh(), true);
      if (x < 0)
        return {0, -1, 0, 0};
      cost += std::abs(x - n[0]);
      n[0] = static_cast<std::uint16_t>(x);
    }
    if (!inside(lab[2])) {
      const long z = Nearest(n, 2, ZLow(n), ZHigh(n), true);
      if (z < 0)
        return {0, -1, 0, 0};
      cost += std::abs(z - n[2]);
      n[2] = static_cast<std::uint16_t>(z);
    }
    m_moveInTargets[i] = n;
    return {cost, i, 3, 0};
  }

  Move MoveOut(int i) const
  {
    const Node& n = m_grid.nodes[i];
    Move best{0, -1, 0, 0};
    for (int c : {0, 2}) {
      const long low = c == 0 ? 1 : ZLow(n);
      const long high = c == 0 ? XHigh() : ZHigh(n);
      const long v = Nearest(n, c, low, high, false);
      if (v < 0)
        continue;
      const double cost = std::abs(v - n[c]);
      if (best.index < 0 || cost < best.cost)
        best = {cost, i, c, v};
    }
    return best;
  }

  // No node but black ones may equal the same node of another member.
  void SeparateFromOthers()
  {
    for (int i = 0; i < kNodes; ++i) {
      if (m_grid.zero[i] || i == NodeIndex(0, 0, 0) || i == NodeIndex(16, 16, 16))
        continue;
      for (const std::vector<Node>* other : m_others) {
        Node& n = m_grid.nodes[i];
        if ((*other)[i] != n)
          continue;
        if (m_grid.locked[i])
          Fail("a reference node equals another member's");
        const bool out = OutOfRange(n);
        bool moved = false;
        for (int c : {0, 2}) {
          for (int delta : {1, -1}) {
            Node m = n;
            const long v = long(n[c]) + delta;
            if (moved || v < (c == 0 ? 1 : ZLow(n)) || v > (c == 0 ? XHigh() : ZHigh(n)))
              continue;
            m[c] = static_cast<std::uint16_t>(v);
            if (OutOfRange(m) == out) {
              n = m;
              moved = true;
            }
          }
        }
        if (!moved)
          Fail("cannot separate a node from another member's");
      }
    }
  }

  static constexpr std::array<std::array<int, 3>, 6> kReferencePlaces{
      {{4, 4, 4}, {8, 8, 8}, {12, 12, 12}, {16, 0, 0}, {0, 16, 0}, {0, 0, 16}}};

  const FactorySpec& m_spec;
  std::vector<const std::vector<Node>*> m_others;
  Response m_response;
  Grid m_grid;
  std::vector<Vec> m_unclamped;
  std::vector<Node> m_moveInTargets = std::vector<Node>(kNodes);
};

}  // namespace

FactoryData MakeFactoryData(const FactorySpec& spec, const std::vector<const std::vector<Node>*>& others)
{
  FactoryData data;
  for (int c = 0; c < 3; ++c)
    data.curves[c] = MakeCurve(spec.slopes[c]);
  // The chroma gain whose sampled response comes nearest to the wanted count
  // of out-of-range nodes, so that the fitting moves few nodes; the count
  // rises with the gain.
  double low = 0.25;
  double high = 4.0;
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2.0;
    if (Builder(spec, others, mid).CountOutOfRange() < spec.outOfRangeNodes)
      low = mid;
    else
      high = mid;
  }
  data.clut = Builder(spec, others, high).Finish();
  return data;
}

}  // namespace profilegen
