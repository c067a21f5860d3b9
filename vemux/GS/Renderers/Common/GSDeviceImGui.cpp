#include "vemux/GS/Renderers/Common/GSDevice.h"

#include "common/Assertions.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace {

// Copies a rectangle of the record's pixels into the texture, through a mapping when the back
// end offers one, else row by row. The rectangle is cut to the texture the pool gave.
void UploadImGuiRect(GSTexture* texture, ImTextureData* record, int x, int y, int width, int height)
{
  width = std::min(width, std::min(texture->GetWidth(), record->Width) - x);
  height = std::min(height, std::min(texture->GetHeight(), record->Height) - y);
  if (width <= 0 || height <= 0)
    return;
  const size_t row_bytes = size_t(width) * record->BytesPerPixel;
  const GSRect rect{x, y, x + width, y + height};
  GSTexture::Map map;
  if (texture->MapForWrite(map, &rect, 0))
  {
    for (int row = 0; row < height; row++)
      std::memcpy(map.bits + size_t(row) * map.pitch, record->GetPixelsAt(x, y + row), row_bytes);
    texture->UnmapWrite();
    return;
  }
  for (int row = 0; row < height; row++)
  {
    const GSRect line{x, y + row, x + width, y + row + 1};
    texture->Upload(line, record->GetPixelsAt(x, y + row), static_cast<uint32_t>(record->GetPitch()), 0);
  }
}

void ForgetImGuiTexture(ImTextureData* record)
{
  record->SetTexID(ImTextureID_Invalid);
  record->BackendUserData = nullptr;
  record->SetStatus(ImTextureStatus_Destroyed);
}

} // namespace

void GSDevice::UpdateImGuiTextures()
{
  if (!ImGui::GetCurrentContext())
    return;
  for (ImTextureData* record : ImGui::GetPlatformIO().Textures)
  {
    auto* texture = static_cast<GSTexture*>(record->BackendUserData);
    switch (record->Status)
    {
      case ImTextureStatus_WantDestroy:
        ReturnToPool(texture);
        ForgetImGuiTexture(record);
        break;

      case ImTextureStatus_WantCreate:
        texture = GetPooledTexture(record->Width, record->Height, 1, GSTextureFormat::Color, false);
        if (!texture)
        {
          ReportAssertionFailure(__FILE__, __LINE__, "GSDevice::UpdateImGuiTextures", "Failed to create ImGui texture");
          break;
        }
        record->SetTexID(texture->GetUIHandle());
        record->BackendUserData = texture;
        UploadImGuiRect(texture, record, 0, 0, record->Width, record->Height);
        record->SetStatus(ImTextureStatus_OK);
        break;

      case ImTextureStatus_WantUpdates:
        if (texture)
        {
          const ImTextureRect& r = record->UpdateRect;
          UploadImGuiRect(texture, record, r.x, r.y, r.w, r.h);
          record->SetStatus(ImTextureStatus_OK);
        }
        break;

      default:
        break;
    }
  }
}

void GSDevice::ReleaseImGuiTextures()
{
  if (!ImGui::GetCurrentContext())
    return;
  for (ImTextureData* record : ImGui::GetPlatformIO().Textures)
  {
    if (auto* texture = static_cast<GSTexture*>(record->BackendUserData))
    {
      ReturnToPool(texture);
      ForgetImGuiTexture(record);
    }
  }
}
