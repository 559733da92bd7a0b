#pragma once

// The cheapest ways through a row of choices, a few at a time: after each
// step the cheapest way to each pen (what the choices so far leave in
// force) is kept, and of those only the kBeam cheapest.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace present {

// `Node` has a `pen` (compared with ==), a `cost` and the number of its
// `parent` in the layer before.
template <class Node>
class CheapestLayer {
 public:
  using Cost = decltype(Node::cost);
  static constexpr std::size_t kBeam = 16;

  std::vector<Node> nodes;

  // A node of `cost` would not be kept.
  bool Refuses(Cost cost) const { return nodes.size() == kBeam && cost >= worst_; }

  void Offer(const Node& node) {
    for (Node& held : nodes) {
      if (held.pen == node.pen) {
        if (node.cost < held.cost) {
          held = node;
          if (nodes.size() == kBeam) FindWorst();
        }
        return;
      }
    }
    if (nodes.size() < kBeam) {
      nodes.push_back(node);
      if (nodes.size() == kBeam) FindWorst();
      return;
    }
    auto dearest = std::max_element(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; });
    if (node.cost < dearest->cost) {
      *dearest = node;
      FindWorst();
    }
  }

 private:
  void FindWorst() {
    worst_ = std::max_element(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; })->cost;
  }

  Cost worst_{};  // the dearest node's cost, once there are kBeam
};

// The nodes on the way to the cheapest node of the last layer, one for each
// layer after the first.
template <class Node>
std::vector<Node> CheapestPath(const std::vector<CheapestLayer<Node>>& layers) {
  std::vector<Node> path(layers.size() - 1);
  const std::vector<Node>& last = layers.back().nodes;
  std::size_t at = 0;
  for (std::size_t j = 1; j < last.size(); ++j) {
    if (last[j].cost < last[at].cost) at = j;
  }
  for (std::size_t i = layers.size() - 1; i > 0; --i) {
    path[i - 1] = layers[i].nodes[at];
    at = static_cast<std::size_t>(path[i - 1].parent);
  }
  return path;
}

}  // namespace present
