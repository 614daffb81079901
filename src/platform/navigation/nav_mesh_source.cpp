/*
 * Enabling a source enters it in the one navigation system's source list; disabling takes it out.
 */
#include "platform/navigation/nav_mesh_source.hpp"

#include "platform/navigation/navigation_system.hpp"

namespace ht {

void NavMeshSource::OnEnable() { NavigationSystem::Get().sources_.Add(*this); }

void NavMeshSource::OnDisable() { NavigationSystem::Get().sources_.Remove(*this); }

}  // namespace ht
