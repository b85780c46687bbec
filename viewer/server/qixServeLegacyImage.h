#pragma once
// qixServeLegacyImage: a slide on a server of the legacy (query-string)
// protocol. The server has no tiles: each region is one JPEG frame that the
// server renders at exactly the needed size around a physical point at a
// given magnification ("Generate"). Opening reads the item's details
// ("GetImageDetails"), whether copy and export are allowed
// ("QueryPermission"), the slide overview ("GetMacroImage") and the
// annotations ("GetAnnotations"); annotations are saved and deleted on the
// server.
//
// The item: "PreviewItem" URLs name it by "BaseFolderID" and "ItemPath",
// every other URL by "ItemID" ("0" for a missing one). Every item command
// carries those parameters.
//
// Permission: copy and export are asked for on servers at 1.0.10 or later
// (a connection that has not read the version yet reads it first with
// "GetServerVersion"). "Yes" allows, "No" denies (without case); any other
// answer, the server's error page included, denies.
//
// Failures: opening throws the errors of the details and of the permission
// (qixImageException 1038 "GetImageDetails" for a reply without an
// element; 1037 for a size or plane count beyond the library's limits). A
// frame whose JPEG is not the size asked for is refused with 1038 before
// anything is written; frame bodies are bounded (FetchServeBody).
//
// Thread-safety: frames are requested from several tile-loader threads at
// once, each with its own request and JPEG image; the image's own fields are
// read-only after opening.
#include "viewer/server/qixServeImage.h"

#include <utility>
#include <vector>

class qixServeLegacyConnection;
class qixServeLegacyRequest;

class qixServeLegacyImage final : public qixServeImage {
 public:
  // The connection must be a qixServeLegacyConnection (else
  // qixImageException 8).
  qixServeLegacyImage(std::shared_ptr<qixServeConnection> connection, const qixUrl& url);
  ~qixServeLegacyImage() override;

  const qixString& GetClassName() const override;
  qixString GetFilename() const override { return m_filename; }
  qixString GetName() const override { return m_name; }

  // "SaveAnnotation" with the state's XML; the reply's
  // qixserveresponse/itemid, or empty.
  qixString SaveAnnotation(qixAnnotationState& state) override;
  void DeleteAnnotationObject(const qixAnnotationState& state) override;  // server objects only
  void DeleteAnnotation(const qixString& identifier) override;

  // One "Generate" frame of the clipped destination's size; a region that
  // clips away requests nothing. Extended-focus modes go through the
  // focal planes.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The background of the server's thumbnail ("GetThumbnail"), asked for on
  // every call.
  qixColor CalculateBackground(const qixImageOptions& options) override;

  // A request for the command carrying the item's parameters.
  qixServeLegacyRequest MakeRequest(const qixString& command) const;
  const qixString& GetItemQuery() const { return m_itemQuery; }

 private:
  void GetImageDetails();
  void QueryPermission();
  void GetAnnotations();

  qixServeLegacyConnection& m_legacy;
  qixString m_filename;
  qixString m_name;
  qixString m_itemQuery;
  std::vector<std::pair<qixString, qixString>> m_itemParameters;
};
