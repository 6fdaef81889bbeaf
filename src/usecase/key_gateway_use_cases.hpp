#pragma once

// Use cases that are a single key-store operation: their commands call the gateway directly.

#include "gateway/key_gateway.hpp"

namespace vq {

struct GenerateKeyAddressUseCase {
  KeyGateway key_gateway;
};

struct GetKeyMapUseCase {
  KeyGateway key_gateway;
};

struct ImportKeyMapUseCase {
  KeyGateway key_gateway;
};

struct UpdateKeyUseCase {
  KeyGateway key_gateway;
};

struct UpdateOwnerUseCase {
  KeyGateway key_gateway;
};

}  // namespace vq
