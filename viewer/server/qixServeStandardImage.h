#pragma once
// qixServeStandardImage: a slide on a server of the current protocol. Every
// image operation becomes a command: object commands ("getobject",
// "getimageserver", "getchildren", "addobject", "editobject",
// "deleteobject") go to the core connection, image commands
// ("getimageinfo", "getregion", "getmetaimage", "getcolorprofile",
// "getannotations") to the image server that stores the file (a secondary
// connection of the core, qixServeCoreConnection::GetImageServerConnection,
// which accepts only addresses of the core's own scheme and host or of the
// core's trusted image servers).
//
// Two modes, chosen by the URL: object mode ("objectid", usually with the
// access token "auth") names a server object, the parent of the slide's
// annotations and custom metadata; preview mode ("repositoryid" and
// "fileid") names a file, has no parent, and refuses every command that
// needs one (qixImageException 1036 "not available in preview mode").
//
// Opening reads the image info once ("getimageinfo": bounds, metadata,
// pixel size and format, focal layers, focus points, sub-images) and the
// colour profile; associated images are fetched once per name on demand,
// the custom metadata at its first query.
//
// Bad replies: a pixel size outside 1..qixLimits::kMaxImageDimension, bounds
// beyond 32 bits or more than 10000 focal layers refuse the opening with
// qixImageException 1037; focus points and sub-images are capped at the
// elements the reply holds (a negative count gives none). A region whose
// JPEG is not the size asked for is refused with 1038 before anything is
// written; reply bodies are bounded by qixLimits::kMaxTileBytes.
//
// Saving: after a successful "addobject" or "editobject", a failed lookup
// of the user's display details leaves the user's id and name as owner with
// an empty avatar and friendly name; a failed save marks the state local
// (owner "__LOCAL__", names "[Local]") and throws 1036.
//
// Thread-safety: opened on one thread, then read by the tile loaders and
// the main thread. Regions share only the image-server connection and
// read-only members. GetMetaImage holds a lock of the image for its whole
// run, so an associated image is asked for once even when several threads
// want it at the same time.
#include "viewer/server/qixServeImage.h"

#include <mutex>
#include <set>
#include <vector>

class qixServeCoreConnection;
class qixServeRequest;
class qixServeSlaveConnection;

class qixServeStandardImage final : public qixServeImage {
 public:
  struct FocusPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
  };

  // Opens the image (see the file comment). The connection must be a
  // qixServeCoreConnection (else qixImageException 8); log becomes the
  // "getobject" parameter "log"; the conference id, when not empty, goes
  // with every command. Throws what the commands throw; qixImageException 8
  // "qixServeStandardImage" in preview mode without both ids, before
  // anything is sent.
  qixServeStandardImage(std::shared_ptr<qixServeConnection> connection, const qixUrl& url, int log,
                        const qixString& conferenceId);
  ~qixServeStandardImage() override;

  const qixString& GetClassName() const override;
  qixPixelFormat GetPixelFormat() const override { return m_pixelFormat; }
  std::int32_t GetBitsPerChannel() const override { return m_pixelFormat.bits; }
  qixString GetFilename() const override { return m_viewUrl; }
  // Black, without reading pixels.
  qixColor CalculateBackground(const qixImageOptions& options) override;

  // "getregion" with the clipped rectangles' sizes and the source centre;
  // options become parameters, except "usecolorprofile" (exact name), which
  // applies the image's profile to the destination here.
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  // The stored associated image; the first call for a name asks the server
  // ("getmetaimage"; the overview also "getcolorprofile" "slideimage"); a
  // failure is dropped and not asked for again.
  qixImage* GetMetaImage(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

  qixString SaveAnnotation(qixAnnotationState& state) override;
  void DeleteAnnotationObject(const qixAnnotationState& state) override;  // server objects only
  void DeleteAnnotation(const qixString& identifier) override;

  // FocusPoint ("PointNo", "Axis"), ServeID, Custom (loaded on first
  // query), DataSize and UncompressedDataSize (none for 0), keys with a
  // "SubImage" attribute; everything else as qixImage.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;

  // A request for the command carrying the image's identification: object
  // mode "parentid" (withParent) or "objectid", then "auth"; preview mode
  // "repositoryid" and "fileid" (withParent: 1036); then "conferenceid".
  qixServeRequest NewRequest(const qixString& command, bool withParent) const;

  bool IsPreview() const { return m_objectId.empty(); }
  const std::vector<FocusPoint>& GetFocusPoints() const { return m_focusPoints; }
  int GetSubImageCount() const { return static_cast<int>(m_subImageMetadata.size()); }

 private:
  void LoadObjectAnnotations();
  void ReadImageInfo();
  void LoadColorProfile();
  void ReadInitialPosition(const qixUrl& url);
  void LoadCustomMetadata();

  qixServeCoreConnection& m_core;
  qixServeSlaveConnection* m_imageServer = nullptr;
  qixString m_objectId;
  qixString m_accessToken;
  qixString m_viewUrl;
  qixString m_repositoryId;
  qixString m_fileId;
  qixString m_conferenceId;
  qixXmlDocument m_imageInfo;
  qixPtrMap<const qixXmlNode> m_metaImageIndex;
  qixPixelFormat m_pixelFormat;
  std::vector<qixObjectMap<qixVariant>> m_subImageMetadata;
  std::vector<FocusPoint> m_focusPoints;
  std::mutex m_metaImageLock;
  std::set<qixString, SSLNCA> m_requestedMetaImages;
};
