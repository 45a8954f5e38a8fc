/** The application identifier of the program's build (names the keyring items). */
declare const __KOVA_IDENTIFIER__: string;

/** The media host's origin: release pictures and demos load from it. */
declare const __KOVA_MEDIA_ORIGIN__: string;

/** The workspace service's origin: its pages open in the browser. */
declare const __KOVA_SERVICE_ORIGIN__: string;
