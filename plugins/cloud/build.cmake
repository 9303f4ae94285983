# The system keyring (Secret Service, KWallet) for the cloud sign-in's refresh token.
target_link_libraries(${HC_TARGET} PUBLIC Qt6Keychain::Qt6Keychain)
