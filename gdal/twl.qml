<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>
<!-- QGIS's style for the waypoints of a TWL file opened through the TWL driver: each waypoint labelled with its
     number and name, a Hebrew name read right to left (a right-to-left mark first, so that its number stands at its
     right), over the symbols the driver gives every feature (yellow waypoints, a green start, a dark square end).
     Copied beside walk.twl as walk.qml, QGIS applies it as the file's layers open; the route, a line, refuses a
     style made for points and keeps its own. -->
<qgis version="3.22.0" styleCategories="Symbology|Labeling" labelsEnabled="1">
  <renderer-v2 type="embeddedSymbol" enableorderby="0" forceraster="0" symbollevels="0" referencescale="-1">
    <symbols>
      <!-- for a feature without a style of its own, which the driver never gives -->
      <symbol name="0" type="marker" alpha="1" clip_to_extent="1" force_rhr="0">
        <layer class="SimpleMarker" enabled="1" locked="0" pass="0">
          <Option type="Map">
            <Option name="color" type="QString" value="241,196,15,255"/>
            <Option name="name" type="QString" value="circle"/>
            <Option name="outline_color" type="QString" value="93,74,0,255"/>
            <Option name="size" type="QString" value="3.5"/>
            <Option name="size_unit" type="QString" value="MM"/>
          </Option>
        </layer>
      </symbol>
    </symbols>
  </renderer-v2>
  <labeling type="simple">
    <settings calloutType="simple">
      <text-style isExpression="1" fieldName="if(regexp_match(&quot;name&quot;, '[א-ת]'), char(8207), '') || $id || ' ' || coalesce(&quot;name&quot;, '')" fontFamily="Sans Serif" fontSize="9" fontSizeUnit="Point" fontWeight="75" textColor="29,42,34,255" textOpacity="1">
        <families>
          <family name="Open Sans"/>
          <family name="DejaVu Sans"/>
          <family name="Liberation Sans"/>
          <family name="Arial"/>
          <family name="Sans Serif"/>
        </families>
        <!-- a white halo, so that a label reads over the route and the map below -->
        <text-buffer bufferDraw="1" bufferSize="1" bufferSizeUnits="MM" bufferColor="255,255,255,255" bufferOpacity="0.9" bufferJoinStyle="128" bufferNoFill="1"/>
      </text-style>
      <!-- around the point, 2 mm from it: above and to the right first -->
      <placement placement="6" dist="2" distUnits="MM" predefinedPositionOrder="TR,TL,BR,BL,R,L,TSR,BSR" priority="5"/>
      <rendering drawLabels="1" obstacle="1" obstacleFactor="1" obstacleType="1" displayAll="1" scaleVisibility="0"/>
    </settings>
  </labeling>
  <layerGeometryType>0</layerGeometryType>
</qgis>
