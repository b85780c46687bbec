#pragma once
// What the dialog tests share: a context of 800 x 600 pixels at UI scale 1
// over a fresh resource folder, listeners that record what they heard, and
// element lookups.
#include "rocket/Core/Element.h"
#include "rocket/Core/Input.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qixvguitest {

class DialogTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(800, 600);
  }

  static Rocket::Core::Element* Find(Rocket::Core::Element* root, const std::string& id)
  {
    return root == nullptr ? nullptr : root->GetElementById(id);
  }

  // A key press through the context: it goes to the focused element.
  void Press(Rocket::Core::Input::KeyIdentifier key) { context->ProcessKeyDown(key, 0); }

  // The number of elements with the tag below the root.
  static size_t CountTag(Rocket::Core::Element* root, const std::string& tag)
  {
    Rocket::Core::ElementList found;
    root->GetElementsByTagName(found, tag);
    return found.size();
  }
};

}  // namespace qixvguitest
