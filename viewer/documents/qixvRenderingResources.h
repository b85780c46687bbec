#pragma once
// What a container hands, unchanged, to every slide document built for it:
// the shared texture cache, and the builders of the two things a loader
// makes on its thread, the document of an opened image and the image of a
// slide-server URL.
//
// The builders run on a loader thread ("Image document loader thread") and
// must touch no render device, texture or UI object; they throw
// qixException for what they cannot build. An empty builder is refused
// with a clear error (see qixvLoaderDocument).
#include "image/qixPixelFormat.h"
#include "viewer/server/qixServeConnectionManager.h"

#include <functional>
#include <memory>

class qixImage;
class qixUrl;
class qixvDocument;
class qixvDocumentContainer;
class qixvDocumentServices;
class qixvTextureCache;
struct qixvRenderingResources;

// The document of an opened image (taken over) for the container, with the
// device's pixel format.
using qixvImageDocumentBuilder = std::function<std::unique_ptr<qixvDocument>(
    std::unique_ptr<qixImage> image, qixvDocumentServices& services, qixvRenderingResources& resources,
    qixvDocumentContainer& container, const qixPixelFormat& format)>;

// The image of a slide-server URL over a connection that is signed in;
// when empty, the loader opens it with OpenServeImage.
using qixvServeImageOpener = std::function<std::unique_ptr<qixImage>(
    const qixServeConnectionManager::ConnectionPtr& connection, const qixUrl& url)>;

struct qixvRenderingResources {
  qixvTextureCache* textureCache = nullptr;
  qixvImageDocumentBuilder buildImageDocument;
  qixvServeImageOpener openServeImage;
};
