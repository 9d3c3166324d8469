#pragma once
// Turns scene and template JSON into scene objects. Nothing runs until every object of the file
// exists and every reference has resolved; a mistake throws a LoadError naming file and JSON path.
//
// A description is first read into a prepared form (the objects in creation order, each component's
// type and its fields' values already converted), then objects are made from that. A template
// keeps its prepared form, so its later instances read no JSON but their references.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Prefab.h"

namespace hr {

class Scene;
class SceneObject;
class Transform;
class LoadContext;

class SceneLoader {
public:
    // A scene file: {"name": "...", "objects": [ ... ]}. Returns the root objects, not yet built.
    static std::vector<SceneObject*> buildScene(Scene& scene, const nlohmann::json& file,
                                                const std::string& fileName);
    // One template instance under `parent`; position and rotation override the template root's.
    static SceneObject* buildTemplate(Scene& scene, const TemplateData& data, Transform* parent,
                                      const glm::vec3* position, const glm::quat* rotation);
    // Reads a template into its prepared form now, with the assets its fields name; a mistake is
    // kept in the form, for each instantiate to report.
    static void prepareTemplate(Scene& scene, const TemplateData& data);

private:
    static const PreparedObjects& prepared(const TemplateData& data, LoadContext& ctx);
};

} // namespace hr
