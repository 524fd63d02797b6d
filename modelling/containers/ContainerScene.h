#pragma once
// The container editor's preview as a scene description (modelling/scene): a group "Container"
// holding one cylinder per wall of the container object, outermost first, each at its sample's
// place in the object frame (cm, z up along the cylinders' axes) in its wall's colour. The walls
// are translucent so that the inner ones show; the cavity is opaque.

#include "ContParams.h"
#include "ContainerObject.h"
#include "SceneDescription.h"

// An empty description for an object without a root.
scene::TSceneDescription ContainerScene(const TContainerObject& object, const TContParams& params);

// A colour of the databases (0x00BBGGRR) with the given opacity.
scene::TColor ColorFromRef(int colorRef, double opacity);
