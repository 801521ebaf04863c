// The page's words in English and in Hebrew, and how figures read in each: the one place to change for a
// translation. {0}, {1}: where a value goes. Names of files and waypoints always go in isolated, so that they cannot
// reorder the words around them.
// Adds to Kobu: languages, wordsFor, isHebrew.
// Uses of Kobu: nothing.
'use strict';

(function (Kobu) {
  const tables = {
    en: {
      pageTitle: 'Kobu: TWL waypoints for OziExplorer, Google Earth and GPS devices',
      intro: 'Turns TWL waypoint files (Palestine Belt grid) into OziExplorer waypoint and route files, a Google Earth ' +
        'KML document and a GPX file for phones and GPS devices, all on WGS 84.',
      privateStrong: 'Your files never leave this computer.',
      privateRest: 'The conversion runs inside this page, which sends nothing anywhere: only the map, if you turn it ' +
        'on, asks a tile server for its pictures.',
      chooseTitle: 'Files to convert',
      drop: 'Choose .twl files, or drop them here',
      switches: 'Files and options',
      flagW: 'Waypoints for OziExplorer',
      flagR: 'Route for OziExplorer',
      flagK: 'KML for Google Earth',
      flagG: 'GPX for phones, GPS devices and map apps',
      flagC: 'CSV table for spreadsheets, with the Israeli TM Grid (ITM)',
      flagh: 'Altitudes',
      flagD: 'Survey of Israel datum transformation',
      datumNote: 'For today\'s maps, imagery and GPS receivers, where the built-in shift puts every point some 6 m ' +
        'off. Leave it off for files that must match what Kobu 0.93 always wrote.',
      flagsNote: 'Beside each switch, the kobu command\'s flag that does the same.',
      language: 'עברית',
      languageHint: 'Show the page in Hebrew',
      loading: 'Loading the converter…',
      missing: 'The converter, kobu.js, is missing: keep kobu.js in the same folder as kobu.html.',
      ready: 'Ready: choose a file.',
      reading: 'Reading {0}…',
      readingMany: 'Reading {0} files…',
      // What became of one file, in the counted status's words.
      one: {
        twl: 'Converted {0}.',
        problems: '{0}: converted with problems.',
        notTwl: '{0}: not a TWL file.',
        noWaypoint: '{0}: no waypoints.',
        leftOut: '{0}: no waypoints: all {1} left out.',
        unread: '{0}: could not be read.',
      },
      counted: {
        converted: (n) => `${n} converted`,
        problems: (n) => `${n} with problems`,
        notTwl: (n) => (n === 1 ? '1 not a TWL file' : `${n} not TWL files`),
        noWaypoint: (n) => `${n} without waypoints`,
        unread: (n) => `${n} could not be read`,
      },
      readFailed: 'Could not read this file: it may have been moved, changed or deleted since it was picked. Pick ' +
        'it again.',
      emptyFolder: 'This folder holds no .twl file.',
      noWasm: 'This browser cannot run WebAssembly, which the converter needs: open the page in a current browser.',
      picked: 'Picked: {0}',
      pickFolder: 'Or choose a folder',
      withProblemsAt: 'With problems or not converted:',
      waypoints: (n) => (n === 1 ? 'One waypoint converted.' : `${n} waypoints converted.`),
      withProblems: 'Converted with problems: Kobu reported them below.',
      notTwl: 'Not a TWL file: this does not look like one, so nothing is offered for it.',
      noWaypoint: 'No waypoints: this file holds none, so there is nothing to convert.',
      leftOut: (n) => `No waypoints: all ${n} left out, as Kobu reported below.`,
      allOff: 'Every file is switched off above: tick one to get it.',
      length: 'Walk: {0}, in straight lines between the waypoints.',
      climb: 'Climb {0}, descent {1}.',
      metres: '{0} m',
      kilometres: '{0} km',
      reportsTitle: 'What Kobu reported',
      reportsNote: 'In Kobu\'s own words, as the kobu command prints them.',
      downloadsTitle: 'Files to download',
      size: '{0} bytes',
      downloadAll: 'Download all ({0} files, .zip)',
      gpxFor: 'GPX: for phones and map apps',
      share: 'Share the GPX',
      noZip: 'This copy of the page has no zip library: download the files one by one.',
      number: '#',
      name: 'Name',
      description: 'Description',
      latitude: 'Latitude',
      longitude: 'Longitude',
      altitude: 'Altitude (m)',
      record: 'Record',
      fromStart: 'From start',
      grid: 'Palestine Belt E / N (m)',
      itm: 'ITM E / N (m)',
      map: 'Map',
      // what the map link's and Copy's names say, unseen, after the word they show, of point {0}
      openMap: ': {0}, in a map app',
      copy: 'Copy',
      copyLabel: ' the position of {0}',
      copied: 'Copied',
      tableCaption: 'The waypoints, in file order',
      drawingLabel: 'The walk, north up. The arrow keys go from point to point.',
      drawingCaption: 'The waypoints and the route in order, north up. Tap or hover near a point for its name; the ' +
        'arrow keys step through them.',
      profileLabel: 'Elevation profile: altitude against the distance from the start',
      profileCaption: 'Altitude against the distance from the start, the points numbered as in the table.',
      overviewTitle: 'The files',
      file: 'File',
      waypointsColumn: 'Waypoints',
      lengthColumn: 'Length',
      outcome: 'Outcome',
      outcomes: { twl: 'converted', problems: 'with problems', notTwl: 'not a TWL file', noWaypoint: 'no waypoints',
        unread: 'could not be read' },
      start: 'Start',
      end: 'End',
      north: 'N',
      newVersion: 'A new version of this page was fetched: it opens the next time the page is loaded.',
      table: 'The waypoints: the arrow keys go from row to row and to a row\'s map link and Copy.',
      mapTitle: 'The walk on a map',
      mapOn: 'Show each walk on a map from the network',
      mapNote: 'Its tiles come from {0}, which then sees which area you look at, though never your file.',
      mapBadTiles: 'The address below is not a tile address (http or https, with {z}, {x} and {y}), so the map ' +
        'uses that one instead.',
      mapTiles: 'Tiles from',
      mapFile: 'Or a map file of your own, MBTiles or PMTiles, drawn with no network at all',
      mapFileNote: 'Kept for this visit only. An MBTiles file is read whole into memory, up to 512 MB; a PMTiles ' +
        'file is read in parts, whatever its size.',
      mapOpening: 'Opening {0}…',
      mapFileShown: 'The maps are drawn from {0}, on this device.',
      mapFileProblems: {
        tooBig: '{0}: larger than 512 MB. Make a PMTiles file of it, which the page reads in parts.',
        notMap: '{0}: not an MBTiles or PMTiles map file.',
        vectorMbtiles: '{0}: an MBTiles file of vector tiles, which the page draws from PMTiles files only.',
        unread: '{0}: could not be read.',
        damagedMbtiles: '{0}: a damaged MBTiles file, cut short or harmed, from which no map can be drawn. Copy it ' +
          'again from where it came.',
        damagedPmtiles: '{0}: a damaged PMTiles file, cut short or harmed, from which no map can be drawn. Copy it ' +
          'again from where it came.',
      },
      mapFileDamaged: '{0} is cut or damaged: some of its tiles cannot be drawn.',
      mapTilesFailed: (n) => (n === 1 ? 'One tile of this map could not be drawn; it is hatched.' :
        `${n} tiles of this map could not be drawn; they are hatched.`),
      mapUnprinted: 'The map is left out of the paper: its tiles had not all come when printing began. Print again ' +
        'once the maps are drawn.',
      mapFileForget: 'Stop using this map file',
      printWithMaps: 'Print, each map with its tiles',
      mapLoading: 'Loading the map…',
      mapMissing: 'This copy of the page has no map library, so it draws no map.',
      mapLabel: 'The walk on a map. The arrow keys go from point to point, with Shift they move the map; plus and ' +
        'minus zoom.',
      mapCaption: 'The waypoints and the route on the map. Tap or hover on a point for its name; the arrow keys ' +
        'step through them, Shift and an arrow moves the map, + and − zoom.',
    },
    he: {
      pageTitle: 'קובו: נקודות ציון מקובצי TWL ל־OziExplorer, ל־Google Earth ולמכשירי GPS',
      intro: 'ממיר קובצי נקודות ציון TWL (רשת רצועת פלשתינה) לקובצי נקודות ציון ומסלול של OziExplorer, למסמך KML ' +
        'של Google Earth ולקובץ GPX לטלפונים ולמכשירי GPS, כולם ב־WGS 84.',
      privateStrong: 'הקבצים שלך לא יוצאים מהמחשב הזה.',
      privateRest: 'ההמרה רצה בתוך הדף, שאינו שולח דבר לשום מקום: רק המפה, אם תפעילו אותה, מבקשת את תמונותיה משרת ' +
        'אריחים.',
      chooseTitle: 'קבצים להמרה',
      drop: 'בחרו קובצי \u2066.twl\u2069, או גררו אותם לכאן',
      switches: 'קבצים ואפשרויות',
      flagW: 'נקודות ציון ל־OziExplorer',
      flagR: 'מסלול ל־OziExplorer',
      flagK: 'KML ל־Google Earth',
      flagG: 'GPX לטלפונים, למכשירי GPS ולאפליקציות מפה',
      flagC: 'טבלת CSV לגיליון אלקטרוני, עם רשת ישראל החדשה (ITM)',
      flagh: 'גבהים',
      flagD: 'המרת הדאטום של המרכז למיפוי ישראל',
      datumNote: 'למפות, לתצלומי אוויר ולמקלטי GPS של היום, שבהם ההזזה המובנית מסיטה כל נקודה בכ־6 מטרים. השאירו ' +
        'כבוי לקבצים שצריכים להתאים למה שקובו 0.93 כתב תמיד.',
      flagsNote: 'ליד כל מתג: הדגל של הפקודה kobu שעושה אותו דבר.',
      language: 'English',
      languageHint: 'הצגת הדף באנגלית',
      loading: 'טוען את הממיר…',
      missing: 'הממיר, kobu.js, חסר: שמרו את kobu.js באותה תיקייה עם kobu.html.',
      ready: 'מוכן: בחרו קובץ.',
      reading: 'קורא את {0}…',
      readingMany: 'קורא {0} קבצים…',
      one: {
        twl: 'הומר {0}.',
        problems: '{0}: הומר עם בעיות.',
        notTwl: '{0}: אינו קובץ TWL.',
        noWaypoint: '{0}: בלי נקודות ציון.',
        leftOut: '{0}: בלי נקודות ציון: כל {1} הושמטו.',
        unread: '{0}: לא נקרא.',
      },
      counted: {
        converted: (n) => `${n} הומרו`,
        problems: (n) => `${n} עם בעיות`,
        notTwl: (n) => `${n} אינם קובצי TWL`,
        noWaypoint: (n) => `${n} בלי נקודות ציון`,
        unread: (n) => `${n} לא נקראו`,
      },
      readFailed: 'לא ניתן לקרוא את הקובץ: ייתכן שהוזז, שונה או נמחק מאז שנבחר. בחרו אותו שוב.',
      emptyFolder: 'אין בתיקייה הזו קובץ \u2066.twl\u2069.',
      noWasm: 'הדפדפן הזה לא מריץ WebAssembly, שהממיר צריך: פתחו את הדף בדפדפן עדכני.',
      picked: 'נבחרו: {0}',
      pickFolder: 'או בחרו תיקייה',
      withProblemsAt: 'עם בעיות או שלא הומרו:',
      waypoints: (n) => (n === 1 ? 'הומרה נקודת ציון אחת.' : `הומרו ${n} נקודות ציון.`),
      withProblems: 'הומר עם בעיות: קובו דיווח עליהן למטה.',
      notTwl: 'אינו קובץ TWL: זה לא נראה כמו קובץ כזה, ולכן לא מוצע עבורו דבר.',
      noWaypoint: 'בלי נקודות ציון: אין בקובץ אף אחת, ואין מה להמיר.',
      leftOut: (n) => `בלי נקודות ציון: כל ${n} הושמטו, כפי שקובו דיווח למטה.`,
      allOff: 'כל הקבצים כבויים למעלה: סמנו אחד כדי לקבל אותו.',
      length: 'אורך ההליכה: {0}, בקווים ישרים בין נקודות הציון.',
      climb: 'עלייה {0}, ירידה {1}.',
      metres: '{0} מ׳',
      kilometres: '{0} ק״מ',
      reportsTitle: 'מה קובו דיווח',
      reportsNote: 'בלשונו של קובו, כפי שהפקודה kobu מדפיסה.',
      downloadsTitle: 'קבצים להורדה',
      size: '{0} בתים',
      downloadAll: 'הורדת הכול ({0} קבצים, \u2066.zip\u2069)',
      gpxFor: 'GPX: לטלפונים ולאפליקציות מפה',
      share: 'שיתוף ה־GPX',
      noZip: 'בעותק הזה של הדף אין ספריית zip: הורידו את הקבצים אחד אחד.',
      number: '#',
      name: 'שם',
      description: 'תיאור',
      latitude: 'רוחב',
      longitude: 'אורך',
      altitude: 'גובה (מ׳)',
      record: 'רשומה',
      fromStart: 'מההתחלה',
      grid: 'רשת הקובץ, מזרח / צפון (מ׳)',
      itm: 'רשת ישראל החדשה, מזרח / צפון (מ׳)',
      map: 'מפה',
      openMap: ': {0}, באפליקציית מפות',
      copy: 'העתקה',
      copyLabel: ': המיקום של {0}',
      copied: 'הועתק',
      tableCaption: 'נקודות הציון, לפי הסדר בקובץ',
      drawingLabel: 'ההליכה, צפון למעלה. מקשי החצים עוברים מנקודה לנקודה.',
      drawingCaption: 'נקודות הציון והמסלול לפי הסדר, צפון למעלה. הקישו או רחפו ליד נקודה כדי לראות את שמה; מקשי ' +
        'החצים עוברים ביניהן.',
      profileLabel: 'חתך גובה: הגובה לפי המרחק מההתחלה',
      profileCaption: 'הגובה לפי המרחק מההתחלה, הנקודות ממוספרות כמו בטבלה.',
      overviewTitle: 'הקבצים',
      file: 'קובץ',
      waypointsColumn: 'נקודות ציון',
      lengthColumn: 'אורך',
      outcome: 'תוצאה',
      outcomes: { twl: 'הומר', problems: 'עם בעיות', notTwl: 'אינו קובץ TWL', noWaypoint: 'בלי נקודות ציון',
        unread: 'לא נקרא' },
      start: 'התחלה',
      end: 'סוף',
      north: 'צ',
      newVersion: 'גרסה חדשה של הדף הורדה: היא תיפתח בפעם הבאה שהדף ייטען.',
      table: 'נקודות הציון: מקשי החצים עוברים משורה לשורה ולקישור המפה ולכפתור ההעתקה של השורה.',
      mapTitle: 'ההליכה על מפה',
      mapOn: 'הצגת כל הליכה על מפה מהרשת',
      mapNote: 'האריחים שלה באים מ־{0}, שרואה אז באיזה אזור אתם מסתכלים, אבל לעולם לא את הקובץ שלכם.',
      mapBadTiles: 'הכתובת שלמטה אינה כתובת אריחים (http או https, עם {z}, {x} ו־{y}), ולכן המפה משתמשת בזו.',
      mapTiles: 'אריחים מ־',
      mapFile: 'או קובץ מפה משלכם, MBTiles או PMTiles, שמצויר בלי שום רשת',
      mapFileNote: 'נשמר לביקור הזה בלבד. קובץ MBTiles נקרא כולו לזיכרון, עד 512 MB; קובץ PMTiles נקרא בחלקים, ' +
        'בכל גודל.',
      mapOpening: 'פותח את {0}…',
      mapFileShown: 'המפות מצוירות מ־{0}, במכשיר הזה.',
      mapFileProblems: {
        tooBig: '{0}: גדול מ־512 MB. הכינו ממנו קובץ PMTiles, שהדף קורא בחלקים.',
        notMap: '{0}: אינו קובץ מפה MBTiles או PMTiles.',
        vectorMbtiles: '{0}: קובץ MBTiles של אריחים וקטוריים, שהדף מצייר רק מקובצי PMTiles.',
        unread: '{0}: לא נקרא.',
        damagedMbtiles: '{0}: קובץ MBTiles פגום, קטוע או משובש, שאי אפשר לצייר ממנו מפה. העתיקו אותו שוב ממקורו.',
        damagedPmtiles: '{0}: קובץ PMTiles פגום, קטוע או משובש, שאי אפשר לצייר ממנו מפה. העתיקו אותו שוב ממקורו.',
      },
      mapFileDamaged: '{0} קטוע או פגום: חלק מהאריחים שלו אי אפשר לצייר.',
      mapTilesFailed: (n) => (n === 1 ? 'אריח אחד של המפה הזו לא צויר; הוא מסומן בקווים אלכסוניים.' :
        `${n} אריחים של המפה הזו לא צוירו; הם מסומנים בקווים אלכסוניים.`),
      mapUnprinted: 'המפה לא הודפסה: האריחים שלה עוד לא הגיעו כולם כשההדפסה התחילה. הדפיסו שוב כשהמפות מצוירות.',
      mapFileForget: 'הפסקת השימוש בקובץ המפה הזה',
      printWithMaps: 'הדפסה, כל מפה עם האריחים שלה',
      mapLoading: 'טוען את המפה…',
      mapMissing: 'בעותק הזה של הדף אין ספריית מפות, ולכן הוא לא מצייר מפה.',
      mapLabel: 'ההליכה על מפה. מקשי החצים עוברים מנקודה לנקודה, ועם Shift מזיזים את המפה; פלוס ומינוס מגדילים ' +
        'ומקטינים.',
      mapCaption: 'נקודות הציון והמסלול על המפה. הקישו או רחפו על נקודה לשמה; מקשי החצים עוברים ביניהן, Shift וחץ ' +
        'מזיזים את המפה, + ו־− מגדילים ומקטינים.',
    },
  };

  const hebrew = /[\u0590-\u05FF\uFB1D-\uFB4F]/;

  // The words of one language and the figures as it reads them, made once per language (wordsFor): a table's
  // distances are many, and each number format is made once; and the rows kept for reuse are kept by their words.
  function wordsOf(language) {
    const table = tables[language];
    const locale = language === 'he' ? 'he-IL' : 'en';
    const direction = language === 'he' ? 'rtl' : 'ltr';
    const formats = new Map();
    const formatted = (value, decimals) => {
      if (!formats.has(decimals)) {
        formats.set(decimals, new Intl.NumberFormat(locale, { maximumFractionDigits: decimals }));
      }
      return formats.get(decimals).format(value);
    };
    // A figure with its unit. In Hebrew the number is a left-to-right run (its sign before its digits: -209, not
    // 209-) inside a right-to-left run with its unit, so that "209 מ׳" reads number first wherever it stands, in a
    // table cell, a sentence or the drawings' left-to-right text.
    const withUnit = (key, value) => {
      const template = table[key];
      return language === 'he' ? `\u2067${template.replace('{0}', `\u2066${value}\u2069`)}\u2069` :
        template.replace('{0}', value);
    };
    return {
      language,
      locale,
      direction,
      text: (key) => table[key],
      has: (key) => key in table,
      formatted,
      withUnit,
      // A length: whole metres below a kilometre (rounded, never cut), kilometres with two or one decimals above.
      distance: (metres) => {
        if (Math.round(metres) >= 1000) {
          return withUnit('kilometres', formatted(metres / 1000, metres >= 10000 ? 1 : 2));
        }
        return withUnit('metres', formatted(Math.round(metres), 0));
      },
      // A height or a climb: metres at every size, as on every map.
      height: (metres) => withUnit('metres', formatted(Math.round(metres), 0)),
    };
  }

  const made = new Map();
  function wordsFor(language) {
    if (!made.has(language)) {
      made.set(language, wordsOf(language));
    }
    return made.get(language);
  }

  Kobu.languages = Object.keys(tables);
  Kobu.wordsFor = wordsFor;
  Kobu.isHebrew = (value) => hebrew.test(value);
})(globalThis.Kobu = globalThis.Kobu || {});
