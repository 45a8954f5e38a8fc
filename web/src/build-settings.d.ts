/** The application identifier of the program's build (names the keyring items). */
declare const __KOVA_IDENTIFIER__: string;
