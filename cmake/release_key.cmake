# The vendor's release signing public key, embedded in the build settings.
#
# pastelo_release_public_key_pem(PATH OUT_VAR): OUT_VAR becomes the PEM text of the Ed25519
# public key in PATH ("" when PATH is empty). Anything else stops the configure step: a
# missing file, a private key (it must never enter a build), another kind of key.
# Also usable in script mode (cmake -P) by tests.
function(pastelo_release_public_key_pem path out_var)
  if(path STREQUAL "")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "PASTELO_RELEASE_PUBLIC_KEY: ${path} is not a file")
  endif()
  file(SIZE "${path}" size)
  if(size GREATER 4096)
    message(FATAL_ERROR "PASTELO_RELEASE_PUBLIC_KEY: ${path} is too large for a public key")
  endif()
  file(READ "${path}" pem)
  string(REPLACE "\r" "" pem "${pem}")
  if(pem MATCHES "PRIVATE KEY")
    message(FATAL_ERROR "PASTELO_RELEASE_PUBLIC_KEY: ${path} holds a private key; give the public key "
                        "(the .pub file of pastelo-release keygen). The private key never enters a build.")
  endif()
  string(STRIP "${pem}" pem)
  # An Ed25519 SubjectPublicKeyInfo is 44 bytes; its base64 always begins with this prefix.
  if(NOT pem MATCHES "^-----BEGIN PUBLIC KEY-----\n(MCowBQYDK2VwAyEA[A-Za-z0-9+/]+=?)\n-----END PUBLIC KEY-----$")
    message(FATAL_ERROR "PASTELO_RELEASE_PUBLIC_KEY: ${path} is not a PEM Ed25519 public key "
                        "(make one with pastelo-release keygen)")
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" body_length)
  if(NOT body_length EQUAL 60)
    message(FATAL_ERROR "PASTELO_RELEASE_PUBLIC_KEY: ${path} is not a PEM Ed25519 public key")
  endif()
  set(${out_var} "${pem}\n" PARENT_SCOPE)
endfunction()
