/*
 * Supplies rival counts and base crowd sizes, indexed by level, as fresh vectors.
 */
#include "content/campaign_level_tables.hpp"

namespace ht::campaign_content {

std::vector<int> EnemyCountLevel() { return {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8}; }

std::vector<int> ZombieCountLevel() {
  // Level 6 adds a third rival, so the base drops from 7 to 6.
  return {4, 4, 5, 5, 6, 7, 6, 7, 8, 7, 8, 8, 9, 9, 10, 10, 11, 12, 14, 16, 18, 20};
}

}  // namespace ht::campaign_content
